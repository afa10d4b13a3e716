// The script protocol end to end: the script host program on a pair of pipes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/script_client.h"

namespace {

using nlohmann::json;

// The script host program on a pair of pipes.
class ScriptHost : public Quarvel::TestSupport::ScriptClient {
  public:
    // The options become the host program's command-line arguments, such as --auto-reply or
    // --answer yes.
    explicit ScriptHost(std::vector<std::string> options = {})
        : ScriptClient(UI_SCRIPT_HOST, options) {}
};

using Quarvel::TestSupport::Bstr;
using Quarvel::TestSupport::I4;
// This is the tagged VT_EMPTY value, which commands with no result return.
const json kEmpty = {{"t", "empty"}};

// Sends get_log and expects the very next line to be its result. Every earlier reply must
// therefore be read before calling this.
std::string GetLog(ScriptHost& host, int id) {
    host.Send(json{{"op", "callc"}, {"id", id}, {"name", "get_log"}});
    const json result = host.Next();
    EXPECT_EQ(result["op"], "result");
    return result["value"]["v"];
}

// The cases check several things. A bare string argument arrives as bstr. A string id is echoed as
// sent. vt reports VARTYPE 5 for 1.5, 0 for JSON null and 1 for a tagged null. A numeric or
// tagged-integer name reaches the command as a number.
TEST(ScriptProtocol, CallcAnswersWithTheTaggedResult) {
    ScriptHost host;
    const struct {
        json line;
        json value;
    } cases[] = {
        {{{"op", "callc"}, {"id", 1}, {"name", "echo"}, {"args", {"网银助手 𠀋"}}},
         Bstr("网银助手 𠀋")},
        {{{"op", "callc"}, {"id", "x"}, {"name", "echo"}, {"args", {{{"t", "ui4"}, {"v", 3}}}}},
         {{"t", "ui4"}, {"v", 3}}},
        {{{"op", "callc"}, {"id", 2}, {"name", "vt"}, {"args", {1.5}}}, I4(5)},
        {{{"op", "callc"}, {"id", 3}, {"name", "vt"}, {"args", {nullptr}}}, I4(0)},
        {{{"op", "callc"}, {"id", 4}, {"name", "vt"}, {"args", {{{"t", "null"}}}}}, I4(1)},
        {{{"op", "callc"}, {"id", 5}, {"name", 7}}, Bstr("command #7")},
        {{{"op", "callc"}, {"id", 6}, {"name", {{"t", "i4"}, {"v", 12}}}}, Bstr("command #12")},
        {{{"op", "callc"}, {"id", 7}, {"name", "no_such_command"}}, kEmpty},
    };
    for (const auto& c : cases) {
        host.Send(c.line);
        const json reply = host.Next();
        // The reply carries the id exactly as the request sent it, whether a number or a string.
        EXPECT_EQ(reply, (json{{"op", "result"}, {"id", c.line["id"]}, {"value", c.value}}))
            << c.line.dump();
    }
}

// Each step logs start, sleeps 20 ms and then logs end. A log with no interleaving shows that the
// three queued commands ran one at a time, in the order they were sent.
TEST(ScriptProtocol, ThreeAsyncallcInARowCallBackInOrderEachAfterItsCommand) {
    ScriptHost host;
    for (int i = 1; i <= 3; ++i) {
        host.Send(json{{"op", "asyncallc"},
                       {"id", 10 + i},
                       {"name", "step"},
                       {"args", {"s" + std::to_string(i)}},
                       {"callback", true}});
    }
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(
            host.Next(),
            (json{{"op", "callback"}, {"id", 10 + i}, {"value", Bstr("s" + std::to_string(i))}}));
    }
    EXPECT_EQ(GetLog(host, 20), "start:s1,end:s1,start:s2,end:s2,start:s3,end:s3");
}

// No callback line is expected for callback false. Only the log later proves that such a command
// ran.
TEST(ScriptProtocol, UnknownCommandsCallBackEmptyAndCallbackFalseCallsNothing) {
    ScriptHost host;
    host.Send(json{{"op", "asyncallc"}, {"id", 1}, {"name", "no_such"}, {"callback", true}});
    EXPECT_EQ(host.Next(), (json{{"op", "callback"}, {"id", 1}, {"value", kEmpty}}));

    host.Send(json{{"op", "asyncallc"},
                   {"id", 2},
                   {"name", "log"},
                   {"args", {"silent"}},
                   {"callback", false}});
    host.Send(json{{"op", "asyncalld"},
                   {"id", 3},
                   {"name", "log"},
                   {"args", {"own-thread"}},
                   {"callback", false}});
    // A marker after queued work: its callback comes once that work is done.
    host.Send(json{{"op", "asyncallc"}, {"id", 4}, {"name", "step"}, {"args", {"m1"}}});
    // An empty name does nothing. Sent after the queued work, its empty callback arrives only
    // after that work is done.
    host.Send(json{{"op", "asyncallc"}, {"id", 5}, {"name", ""}, {"callback", true}});
    EXPECT_EQ(host.Next(), (json{{"op", "callback"}, {"id", 4}, {"value", Bstr("m1")}}));
    EXPECT_EQ(host.Next(), (json{{"op", "callback"}, {"id", 5}, {"value", kEmpty}}));
    const std::string log = GetLog(host, 6);
    EXPECT_NE(log.find("silent"), std::string::npos);
    // The asyncalld entry "own-thread" has no ordering to check. "silent" shares the queue with
    // m1, so it must come before end:m1.
    EXPECT_LT(log.find("silent"), log.find("end:m1"));
}

// The worker sets its ready flag before calling the page. hold_until_worker waits for that flag,
// then lingers 100 ms. If the worker's call were not held back, the call line would come before
// the result of id 2.
TEST(ScriptProtocol, AWorkersPageCallWaitsUntilTheScriptsCallcReturns) {
    ScriptHost host;
    host.Send(
        json{{"op", "asyncallc"}, {"id", 1}, {"name", "worker_calls_page"}, {"args", {"pageFn"}}});
    host.Send(json{{"op", "callc"}, {"id", 2}, {"name", "hold_until_worker"}});
    EXPECT_EQ(host.Next(), (json{{"op", "result"}, {"id", 2}, {"value", Bstr("held")}}));
    // Page calls get ids "p" plus a counter, separate from the script's own ids.
    const json call = host.Next();
    EXPECT_EQ(call, (json{{"op", "call"},
                          {"id", "p1"},
                          {"function", "pageFn"},
                          {"args", {Bstr("from worker")}}}));
    host.Send(json{{"op", "reply"}, {"id", "p1"}, {"hr", 0}, {"value", "ok"}});
    EXPECT_EQ(host.Next(), (json{{"op", "callback"}, {"id", 1}, {"value", I4(0)}}));
    // The worker logs only after the reply with hr 0 arrives, which is why its entry comes after
    // hold:end.
    EXPECT_EQ(GetLog(host, 3), "hold:end,worker:00000000");
}

TEST(ScriptProtocol, PageCallsFromACallcAreSentWithoutWaitingAndRepliesCarryHr) {
    ScriptHost host;
    host.Send(json{{"op", "callc"}, {"id", 1}, {"name", "page_call"}, {"args", {"show", 1}}});
    // From a callc, the call line goes out and the command gets 0 at once, without waiting for a
    // reply.
    EXPECT_EQ(host.Next(),
              (json{{"op", "call"}, {"id", "p1"}, {"function", "show"}, {"args", {I4(1)}}}));
    EXPECT_EQ(host.Next(), (json{{"op", "result"}, {"id", 1}, {"value", I4(0)}}));
    // The late reply to p1 produces no line; the next line read is the call for p2.
    host.Send(json{{"op", "reply"}, {"id", "p1"}, {"hr", 0}});  // taken late, changes nothing

    // From a worker the call waits for the reply, whose hr and value the command sees.
    host.Send(json{{"op", "asyncallc"}, {"id", 2}, {"name", "page_call"}, {"args", {"fail", 2}}});
    EXPECT_EQ(host.Next()["id"], "p2");
    // Whatever hr the reply carries is what CallScript returns, so the command hands back exactly
    // that number.
    host.Send(json{{"op", "reply"}, {"id", "p2"}, {"hr", -2147352567}, {"value", "why"}});
    EXPECT_EQ(host.Next(), (json{{"op", "callback"}, {"id", 2}, {"value", I4(-2147352567)}}));
    host.Send(json{{"op", "asyncallc"}, {"id", 3}, {"name", "get_var"}, {"args", {"counter"}}});
    // get_var goes out as a "get" line, and the reply's value becomes the command's result.
    EXPECT_EQ(host.Next(), (json{{"op", "get"}, {"id", "p3"}, {"name", "counter"}}));
    host.Send(json{{"op", "reply"}, {"id", "p3"}, {"hr", 0}, {"value", 41}});
    EXPECT_EQ(host.Next(), (json{{"op", "callback"}, {"id", 3}, {"value", I4(41)}}));
}

TEST(ScriptProtocol, DialogsAreAnsweredByReplies) {
    ScriptHost host;
    host.Send(json{{"op", "callc"}, {"id", 1}, {"name", "ask"}, {"args", {"继续?"}}});
    const json dialog = host.Next();
    EXPECT_EQ(dialog, (json{{"op", "dialog"},
                            {"id", "d1"},
                            {"kind", "yesno"},
                            {"content", "继续?"},
                            {"instruction", "question"},
                            {"title", "Norvale银行网银助手"},
                            {"icon", 0},
                            {"yes", "是"},
                            {"no", "否"}}));
    // The reply 5 is refused with an error and the dialog stays open. The later reply 6 still
    // answers it. The terminal test shows 6 as yes and 7 as no.
    host.Send(json{{"op", "reply"}, {"id", "d1"}, {"value", 5}});
    EXPECT_EQ(host.Next()["op"], "error");
    host.Send(json{{"op", "reply"}, {"id", "d1"}, {"value", 6}});
    EXPECT_EQ(host.Next(), (json{{"op", "result"}, {"id", 1}, {"value", I4(6)}}));

    // From a worker the dialog goes out the same way.
    host.Send(json{{"op", "asyncallc"}, {"id", 2}, {"name", "tell"}, {"args", {"done"}}});
    const json message = host.Next();
    EXPECT_EQ(message["kind"], "message");
    EXPECT_EQ(message["icon"], 1);
    // The test takes the id from the message line instead of assuming "d2".
    host.Send(json{{"op", "reply"}, {"id", message["id"]}, {"value", 1}});
    EXPECT_EQ(host.Next(), (json{{"op", "callback"}, {"id", 2}, {"value", I4(1)}}));
}

// With --auto-reply the host still writes the call and dialog lines, then answers them itself: hr
// 0 for the page call and 7 for the yes/no question.
TEST(ScriptProtocol, AutoReplyAnswersPageCallsAndDialogsItself) {
    ScriptHost host({"--auto-reply"});
    host.Send(json{{"op", "asyncallc"}, {"id", 1}, {"name", "page_call"}, {"args", {"f", 1}}});
    EXPECT_EQ(host.Next()["op"], "call");
    EXPECT_EQ(host.Next(), (json{{"op", "callback"}, {"id", 1}, {"value", I4(0)}}));
    host.Send(json{{"op", "callc"}, {"id", 2}, {"name", "ask"}, {"args", {"?"}}});
    EXPECT_EQ(host.Next()["op"], "dialog");
    EXPECT_EQ(host.Next(), (json{{"op", "result"}, {"id", 2}, {"value", I4(7)}}));
}

TEST(ScriptProtocol, TerminalAnswersComeFromTheCommandLine) {
    // Each answer starts a fresh host, since --answer is read only at startup.
    for (const auto& [answer, expected] : {std::pair{"yes", 6}, std::pair{"no", 7}}) {
        ScriptHost host({"--answer", answer});
        host.Send(json{{"op", "callc"}, {"id", 1}, {"name", "ask"}, {"args", {"?"}}});
        EXPECT_EQ(host.Next(), (json{{"op", "result"}, {"id", 1}, {"value", I4(expected)}}));
    }
}

// Bad lines fall into several groups: non-object lines, a missing or unknown op, a missing name,
// five arguments, an unreadable tagged value, a non-boolean callback, and replies to ids nothing
// waits on. When no id can be read, the error carries null.
TEST(ScriptProtocol, BadLinesAreAnsweredWithErrorsAndChangeNothing) {
    ScriptHost host;
    const struct {
        std::string line;
        json id;
    } cases[] = {
        {"not json", nullptr},
        {"[1,2]", nullptr},
        {R"({"id":1})", 1},
        {R"({"op":"launch","id":2})", 2},
        {R"({"op":"callc","id":3})", 3},
        {R"({"op":"callc","id":4,"name":"log","args":["a","b","c","d","e"]})", 4},
        {R"({"op":"callc","id":5,"name":"log","args":[{"t":"i4","v":"x"}]})", 5},
        {R"({"op":"asyncallc","id":7,"name":"log","args":["x"],"callback":"yes"})", 7},
        {R"({"op":"reply","id":"p99","hr":0})", "p99"},
        {R"({"op":"reply","id":8})", 8},
    };
    for (const auto& c : cases) {
        host.Send(c.line);
        const json reply = host.Next();
        EXPECT_EQ(reply["op"], "error") << c.line;
        EXPECT_EQ(reply["id"], c.id) << c.line;
        EXPECT_TRUE(reply["message"].is_string()) << c.line;
    }
    // An empty log proves that none of the rejected "log" requests ran.
    EXPECT_EQ(GetLog(host, 9), "");
}

TEST(ScriptProtocol, EndOfInputEndsTheProgramWithTheExitLine) {
    ScriptHost host;
    host.Send(json{{"op", "callc"}, {"id", 1}, {"name", "echo"}, {"args", {"x"}}});
    EXPECT_EQ(host.Next()["op"], "result");
    // Closing the host's input must produce an exit line with code 0, followed by a clean process
    // exit.
    host.CloseInput();
    EXPECT_EQ(host.Next(), (json{{"op", "exit"}, {"code", 0}}));
    EXPECT_EQ(host.Wait(), 0);
}

}  // namespace
