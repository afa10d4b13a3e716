// The HTTP agent against a real loopback server: URLs and connections, status handling, body
// framing faults, progress and stopping, certificates and redirects.
#include "network/winhttp_agent.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "download_recorder.h"
#include "network/assistant_http.h"
#include "scratch_machine.h"
#include "support/http_test_server.h"

namespace Quarvel::Network {
namespace {

using Testing::DownloadRecorder;
using Testing::ReadLinuxFile;
using Testing::ScratchMachine;
using TestSupport::BodyFraming;
using TestSupport::HttpReply;
using TestSupport::HttpTestServer;
using TestSupport::PatternBytes;

// Result codes the agent is expected to return: for a body that ends early, for a refused
// certificate, and for a refused or looping redirect. The tests below assert each one.
constexpr HRESULT kConnectionError = static_cast<HRESULT>(0x80072EFE);
constexpr HRESULT kSecureFailure = static_cast<HRESULT>(0x80072F8F);
constexpr HRESULT kRedirectFailed = static_cast<HRESULT>(0x80072F7C);

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

class AgentTest : public ::testing::Test {
  protected:
    // The Windows name of a file in the scratch files folder, which is where Download writes.
    // TargetExists and TargetContent inspect the same file from the Linux side.
    std::u16string Target(const char* name) const {
        return machine.WindowsPath(machine.Files() / name);
    }
    bool TargetExists(const char* name) const {
        return std::filesystem::exists(machine.Files() / name);
    }
    std::string TargetContent(const char* name) const {
        return ReadLinuxFile(machine.Files() / name);
    }

    ScratchMachine machine;
    HttpTestServer server;
    // One agent serves the whole test, so connection reuse between its calls shows in the server's
    // ConnectionCount.
    CWinHttpAgent agent{u"Norvale test"};
};

TEST_F(AgentTest, RequestTargetIsThePathPlusTheSeparateQuery) {
    server.Serve("/x", HttpReply::Text("x"));
    server.Serve("/dir/", HttpReply::Text("dir"));
    server.Serve("/dir/file.txt", HttpReply::Text("file"));
    struct Case {
        std::u16string url;
        std::string query;
        std::string expectedTarget;
    };
    // Each case's target is checked against the newest request. For example, after "/dir/" the
    // relative "file.txt" is requested as "/dir/file.txt".
    const Case cases[] = {
        {server.WideUrl("/x"), "a=1&b=2", "/x?a=1&b=2"},
        // The URL's own query is not sent; only the separate one is.
        {server.WideUrl("/x?z=9"), "", "/x"},
        {server.WideUrl("/x?z=9"), "a=1", "/x?a=1"},
        {server.WideUrl("/dir/"), "", "/dir/"},
        // A relative URL is appended to the path of the last absolute one.
        {u"file.txt", "", "/dir/file.txt"},
    };
    for (const Case& c : cases) {
        std::string body;
        EXPECT_EQ(agent.Get(c.url, c.query, body), S_OK);
        EXPECT_EQ(server.Requests().back().target, c.expectedTarget);
    }
    // All five requests, the relative one included, shared one connection, since host and port
    // never changed.
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST_F(AgentTest, SendsOnlyTheHeadersWinHttpSends) {
    server.Serve("/x", HttpReply::Text("x"));
    std::string body;
    ASSERT_EQ(agent.Get(server.WideUrl("/x"), "", body), S_OK);
    const TestSupport::RecordedRequest request = server.Requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.Header("User-Agent"), "Norvale test");
    // The agent adds only User-Agent here: no Accept, Accept-Encoding or Cookie.
    EXPECT_FALSE(request.Header("Accept"));
    EXPECT_FALSE(request.Header("Accept-Encoding"));
    EXPECT_FALSE(request.Header("Cookie"));
}

TEST_F(AgentTest, ErrorStatusLeavesGetOutputUntouched) {
    server.Serve("/gone", HttpReply::Status(404));
    server.Serve("/broken", HttpReply::Status(500));
    // A path that was never registered behaves like 404 and 500. Get still returns S_OK and leaves
    // the output string alone, so only the unchanged body shows the failure.
    for (const char* path : {"/gone", "/broken", "/never-registered"}) {
        std::string body = "kept";
        EXPECT_EQ(agent.Get(server.WideUrl(path), "", body), S_OK) << path;
        EXPECT_EQ(body, "kept") << path;
    }
}

TEST_F(AgentTest, ErrorStatusIsReportedOnceAndCreatesNoFile) {
    server.Serve("/gone", HttpReply::Status(404));
    DownloadRecorder recorder;
    EXPECT_EQ(agent.Download(server.WideUrl("/gone"), Target("gone.bin"),
                             &DownloadRecorder::Callback, &recorder),
              S_OK);
    // Exactly one report: kind DownloadHttpError, the status 404 as its value, a total of 0, and
    // no file on disk.
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].kind, DownloadHttpError);
    EXPECT_EQ(recorder.reports[0].value, 404u);
    EXPECT_EQ(recorder.reports[0].total, 0u);
    EXPECT_FALSE(TargetExists("gone.bin"));
}

TEST_F(AgentTest, ConnectionIsReusedOnlyForTheSameHostAndPort) {
    HttpTestServer other;
    server.Serve("/a", HttpReply::Text("a"));
    other.Serve("/a", HttpReply::Text("other"));
    const std::string port = std::to_string(server.Port());
    const std::u16string lower = Wide("http://localhost:" + port + "/a");
    const std::u16string upper = Wide("http://LOCALHOST:" + port + "/a");
    std::string body;

    ASSERT_EQ(agent.Get(lower, "", body), S_OK);
    ASSERT_EQ(agent.Get(lower, "", body), S_OK);
    EXPECT_EQ(server.ConnectionCount(), 1u);
    // A host name that differs only in letter case is another connection.
    ASSERT_EQ(agent.Get(upper, "", body), S_OK);
    // The upper-case host name opened a second connection to the same server.
    EXPECT_EQ(server.ConnectionCount(), 2u);
    // Another port, and back: each change opens a new connection.
    ASSERT_EQ(agent.Get(other.WideUrl("/a"), "", body), S_OK);
    EXPECT_EQ(body, "other");
    ASSERT_EQ(agent.Get(upper, "", body), S_OK);
    // After the detour to the other port, returning to the upper-case host opens a third
    // connection, so the earlier connection is not picked up again.
    EXPECT_EQ(server.ConnectionCount(), 3u);
    EXPECT_EQ(other.ConnectionCount(), 1u);
}

TEST_F(AgentTest, RelativeUrlBeforeAnyAbsoluteOneFailsAtSend) {
    std::string body = "kept";
    // With no earlier absolute URL there is no connection to send on. Get returns E_HANDLE with
    // the body kept, and Download returns E_HANDLE with no reports and no file.
    EXPECT_EQ(agent.Get(u"/x", "", body), E_HANDLE);
    EXPECT_EQ(body, "kept");
    DownloadRecorder recorder;
    EXPECT_EQ(agent.Download(u"x.bin", Target("x.bin"), &DownloadRecorder::Callback, &recorder),
              E_HANDLE);
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_FALSE(TargetExists("x.bin"));
}

// How each body framing fault ends, for Get and for Download.
struct FramingCase {
    const char* name;
    HttpReply reply;
    HRESULT getResult;
    HRESULT downloadResult;
    // lastKind is the kind of the final callback report. fileSize is the byte count the file ends
    // with (and a successful Get's body). total is the total carried by that final report, which
    // is 0 when no length was stated.
    std::int32_t lastKind;
    std::size_t fileSize;
    std::uint32_t total;
};

// Always 1000 pattern bytes. framing chooses how the body is delimited, and a pieceSize of 0 keeps
// the reply's default piece size.
HttpReply Framed(BodyFraming framing, std::size_t pieceSize = 0) {
    HttpReply reply = HttpReply::Text(PatternBytes(0, 1000));
    reply.framing = framing;
    reply.pieceSize = pieceSize;
    return reply;
}

// Sends the same 1000 bytes under a Content-Length of the given value. Stated(1100) promises 100
// bytes that never come, while Stated(900) sends 100 bytes past the body.
HttpReply Stated(std::uint64_t length) {
    HttpReply reply = HttpReply::Text(PatternBytes(0, 1000));
    reply.statedLength = length;
    return reply;
}

// Sends 100-byte pieces and stops after `after` bytes. For example, Cut(kContentLength, 400)
// leaves 400 of the promised 1000.
HttpReply Cut(BodyFraming framing, std::uint64_t after) {
    HttpReply reply = Framed(framing, 100);
    reply.cutAfter = after;
    return reply;
}

class AgentFramingTest : public AgentTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(AgentFramingTest, EndsAsTheBodyDid) {
    const FramingCase& c = GetParam();
    server.Serve("/body", c.reply);

    std::string body = "kept";
    EXPECT_EQ(agent.Get(server.WideUrl("/body"), "", body), c.getResult);
    // Only a successful Get replaces the string; a failed one must leave "kept".
    if (c.getResult == S_OK) {
        EXPECT_EQ(body, PatternBytes(0, c.fileSize));
    } else {
        EXPECT_EQ(body, "kept");
    }

    DownloadRecorder recorder;
    EXPECT_EQ(agent.Download(server.WideUrl("/body"), Target("body.bin"),
                             &DownloadRecorder::Callback, &recorder),
              c.downloadResult);
    ASSERT_FALSE(recorder.reports.empty());
    const Testing::DownloadReport last = recorder.reports.back();
    EXPECT_EQ(last.kind, c.lastKind);
    // A failed download reports E_FAIL as its value; any other final report carries the byte count
    // written.
    EXPECT_EQ(last.value, c.lastKind == DownloadFailed ? static_cast<std::uint32_t>(E_FAIL)
                                                       : static_cast<std::uint32_t>(c.fileSize));
    EXPECT_EQ(last.total, c.total);
    // The file keeps what arrived, complete or not.
    EXPECT_EQ(TargetContent("body.bin"), PatternBytes(0, c.fileSize));
}

// The same fault can end differently for the two calls. A Content-Length of 1100 makes Get return
// kConnectionError but Download return E_FAIL. Chunked and close-delimited bodies report a total
// of 0 because no length was stated.
INSTANTIATE_TEST_SUITE_P(
    Bodies, AgentFramingTest,
    ::testing::Values(
        FramingCase{"LengthMatches", Framed(BodyFraming::kContentLength), S_OK, S_OK,
                    DownloadFinished, 1000, 1000},
        FramingCase{"LengthLargerThanBody", Stated(1100), kConnectionError, E_FAIL, DownloadFailed,
                    1000, 1100},
        // Bytes past the stated length are not body: neither file nor string gets them.
        FramingCase{"LengthSmallerThanBody", Stated(900), S_OK, S_OK, DownloadFinished, 900, 900},
        FramingCase{"NoLengthClosed", Framed(BodyFraming::kCloseDelimited), S_OK, S_OK,
                    DownloadFinished, 1000, 0},
        FramingCase{"Chunked", Framed(BodyFraming::kChunked, 100), S_OK, S_OK, DownloadFinished,
                    1000, 0},
        FramingCase{"CutWithLength", Cut(BodyFraming::kContentLength, 400), kConnectionError,
                    E_FAIL, DownloadFailed, 400, 1000},
        FramingCase{"CutChunked", Cut(BodyFraming::kChunked, 400), kConnectionError, E_FAIL,
                    DownloadFailed, 400, 0}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

// The first response leaves 100 bytes past its stated length. The second Get must still return
// exactly its own body.
TEST_F(AgentTest, SurplusPastTheStatedLengthDoesNotSpoilTheNextResponse) {
    server.Serve("/short", Stated(900));
    server.Serve("/next", HttpReply::Text("next body"));
    std::string body;
    ASSERT_EQ(agent.Get(server.WideUrl("/short"), "", body), S_OK);
    ASSERT_EQ(agent.Get(server.WideUrl("/next"), "", body), S_OK);
    EXPECT_EQ(body, "next body");
}

TEST_F(AgentTest, SlowServerGivesSeveralProgressReports) {
    // 5000 bytes sent in five 1000-byte pieces 100 ms apart, so progress reports arrive while the
    // transfer is still running.
    HttpReply reply = HttpReply::Pattern(5000);
    reply.pieceSize = 1000;
    reply.pause = std::chrono::milliseconds(100);
    server.Serve("/slow", reply);
    DownloadRecorder recorder;
    ASSERT_EQ(agent.Download(server.WideUrl("/slow"), Target("slow.bin"),
                             &DownloadRecorder::Callback, &recorder),
              S_OK);
    EXPECT_GT(recorder.Count(DownloadProgress), 1u);
    std::uint32_t previous = 0;
    for (const Testing::DownloadReport& report : recorder.reports) {
        // Every report, the final one included, carries the full length of 5000, and progress
        // values strictly increase.
        EXPECT_EQ(report.total, 5000u);
        if (report.kind != DownloadProgress) continue;
        EXPECT_GT(report.value, previous);
        previous = report.value;
    }
    EXPECT_EQ(recorder.reports.back().kind, DownloadFinished);
    EXPECT_EQ(recorder.reports.back().value, 5000u);
    EXPECT_EQ(TargetContent("slow.bin"), PatternBytes(0, 5000));
}

TEST_F(AgentTest, StopByTheCallbackFailsOnlyWhenALengthWasStated) {
    struct Case {
        BodyFraming framing;
        HRESULT result;
        std::int32_t lastKind;
    };
    // Stopping a chunked body ends as DownloadFinished with S_OK. Stopping a body with a
    // Content-Length falls short of the stated length, so it ends as DownloadFailed with E_FAIL.
    for (const Case& c : {Case{BodyFraming::kChunked, S_OK, DownloadFinished},
                          Case{BodyFraming::kContentLength, E_FAIL, DownloadFailed}}) {
        HttpReply reply = HttpReply::Pattern(5000);
        reply.framing = c.framing;
        reply.pieceSize = 1000;
        reply.pause = std::chrono::milliseconds(100);
        server.Serve("/stop", reply);
        DownloadRecorder recorder;
        recorder.stopAtFirstProgress = true;
        EXPECT_EQ(agent.Download(server.WideUrl("/stop"), Target("stop.bin"),
                                 &DownloadRecorder::Callback, &recorder),
                  c.result);
        // Exactly two reports: the first progress report, on which the recorder asks to stop, and
        // the final one.
        ASSERT_EQ(recorder.reports.size(), 2u);
        EXPECT_EQ(recorder.reports[1].kind, c.lastKind);
        EXPECT_LT(std::filesystem::file_size(machine.Files() / "stop.bin"), 5000u);
    }
}

TEST_F(AgentTest, UnwritableTargetIsReportedAsFailure) {
    server.Serve("/x", HttpReply::Text("x"));
    DownloadRecorder recorder;
    const HRESULT result = agent.Download(server.WideUrl("/x"), Target("missing/dir/x.bin"),
                                          &DownloadRecorder::Callback, &recorder);
    // The missing folders give the path-not-found code. The single Failed report carries that same
    // code as its value.
    EXPECT_EQ(result, HResultFromWin32(ERROR_PATH_NOT_FOUND));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].kind, DownloadFailed);
    EXPECT_EQ(recorder.reports[0].value, static_cast<std::uint32_t>(result));
}

// Files of this process may not grow past a limit while it lives: writes beyond it fail as on a
// full disk.
class FileSizeLimit {
  public:
    // SIGXFSZ is ignored so that writing past the limit makes the write fail instead of ending the
    // process. Only the soft limit is lowered, and the destructor restores the limit before the
    // signal handler.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    sighandler_t previousHandler_;
};

TEST_F(AgentTest, FailedWriteIsNotReportedAsSuccess) {
    // A 4 MiB body against a 1 MiB file limit, so writes must fail partway through.
    server.Serve("/big", HttpReply::Pattern(4u << 20));
    DownloadRecorder recorder;
    HRESULT result;
    {
        // The block ends before the checks, so the limit is lifted before file_size and the
        // assertions run.
        FileSizeLimit limit(1u << 20);
        result = agent.Download(server.WideUrl("/big"), Target("big.bin"),
                                &DownloadRecorder::Callback, &recorder);
    }
    EXPECT_EQ(result, E_FAIL);
    ASSERT_FALSE(recorder.reports.empty());
    EXPECT_EQ(recorder.reports.back().kind, DownloadFailed);
    EXPECT_LE(std::filesystem::file_size(machine.Files() / "big.bin"), 1u << 20);
}

class SecureAgentTest : public ::testing::Test {
  protected:
    ScratchMachine machine;
    HttpTestServer secure{HttpTestServer::Scheme::kHttps};
    HttpTestServer plain;
    // AssistantHttp rather than CWinHttpAgent, for its certificate relaxing, and its own
    // User-Agent of "Mozilla/5.0" as the server sees it.
    AssistantHttp agent;
};

TEST_F(SecureAgentTest, SelfSignedCertificateIsRefusedUnlessChecksAreRelaxed) {
    secure.Serve("/x", HttpReply::Text("secret"));
    std::string body = "kept";
    // The certificate is refused before any request reaches the server, and the body is left as it
    // was.
    EXPECT_EQ(agent.Get(secure.WideUrl("/x"), "", body), kSecureFailure);
    EXPECT_EQ(body, "kept");
    EXPECT_TRUE(secure.Requests().empty());

    agent.SetRelaxCertificateChecks(true);
    EXPECT_EQ(agent.Get(secure.WideUrl("/x"), "", body), S_OK);
    EXPECT_EQ(body, "secret");
    EXPECT_EQ(secure.Requests().at(0).Header("User-Agent"), "Mozilla/5.0");
}

TEST_F(SecureAgentTest, SchemeInCapitalsIsRequestedOverTls) {
    secure.Serve("/x", HttpReply::Text("secret"));
    agent.SetRelaxCertificateChecks(true);
    const std::u16string url = Wide("HTTPS://127.0.0.1:" + std::to_string(secure.Port()) + "/x");
    std::string body;
    EXPECT_EQ(agent.Get(url, "", body), S_OK);
    EXPECT_EQ(body, "secret");
    // The secure flag stays for relative URLs on that connection.
    EXPECT_EQ(agent.Get(u"", "", body), S_OK);
    EXPECT_EQ(secure.Requests().size(), 2u);
}

TEST_F(SecureAgentTest, RedirectsAreFollowedButNeverFromHttpsToHttp) {
    agent.SetRelaxCertificateChecks(true);
    // A relative 302 to "/middle", then an absolute 301 from plain HTTP to the secure server,
    // which is allowed.
    plain.Serve("/start", HttpReply::Redirect(302, "/middle"));
    plain.Serve("/middle", HttpReply::Redirect(301, secure.Url("/final")));
    secure.Serve("/final", HttpReply::Text("final"));
    secure.Serve("/down", HttpReply::Redirect(302, plain.Url("/target")));
    plain.Serve("/target", HttpReply::Text("must not be fetched"));
    plain.Serve("/loop", HttpReply::Redirect(302, "/loop"));

    std::string body;
    EXPECT_EQ(agent.Get(plain.WideUrl("/start"), "", body), S_OK);
    EXPECT_EQ(body, "final");
    // The drained redirect bodies left the connection usable.
    EXPECT_EQ(plain.ConnectionCount(), 1u);

    body = "kept";
    // A redirect from HTTPS to plain HTTP fails with kRedirectFailed. The body is kept, and
    // "/target" is never requested.
    EXPECT_EQ(agent.Get(secure.WideUrl("/down"), "", body), kRedirectFailed);
    EXPECT_EQ(body, "kept");
    for (const auto& request : plain.Requests()) EXPECT_NE(request.target, "/target");

    // "/loop" redirects to itself, and the agent gives up with kRedirectFailed.
    EXPECT_EQ(agent.Get(plain.WideUrl("/loop"), "", body), kRedirectFailed);
}

}  // namespace
}  // namespace Quarvel::Network
