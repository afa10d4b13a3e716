#include <gtest/gtest.h>

#include <thread>

#include "fake_page.h"
#include "ui/message_loop.h"
#include "ui/page_object.h"

namespace Quarvel::UI {
namespace {

using Test::FakePage;

// Answers request `id` later, from the message loop, as a page would.
void AnswerLater(const std::shared_ptr<FakePage>& page, std::string id, HRESULT hr, Variant value) {
    PostToMainContext(
        [page, id = std::move(id), hr, value] { EXPECT_TRUE(page->Answer(id, hr, value, {})); });
}

TEST(PageLink, ARequestWaitsForTheAnswerWhileTheLoopRuns) {
    auto page = FakePage::Create();
    page->Connected();
    page->onSend = [&](const Json& message) {
        AnswerLater(page, message["id"], DISP_E_EXCEPTION, Variant::Bstr(u"late"));
    };
    Variant result;
    EXPECT_EQ(
        page->Request({{"op", "call"}, {"function", "f"}, {"args", Json::array()}}, false, &result),
        DISP_E_EXCEPTION);
    EXPECT_EQ(result, Variant::Bstr(u"late"));
    EXPECT_FALSE(page->Answer("p1", S_OK, {}, {}));  // answered once only
}

TEST(PageLink, WhileThePageIsBlockedInACallNothingWaitsForIt) {
    auto page = FakePage::Create();
    page->Connected();
    PageLink::SyncCall blocked(*page);
    Variant result = Variant::I4(5);
    EXPECT_EQ(page->Request({{"op", "call"}, {"function", "f"}}, false, &result), S_OK);
    EXPECT_EQ(result, Variant::I4(5));
    EXPECT_EQ(page->sent.size(), 1u);
    // A request that needs the answer cannot be had now, and is not sent.
    EXPECT_EQ(page->Request({{"op", "get"}, {"name", "v"}}, true, &result), E_PENDING);
    EXPECT_EQ(page->sent.size(), 1u);
    // The late answer to the call that was not waited for is taken and dropped.
    EXPECT_TRUE(page->Answer("p1", S_OK, {}, {}));
}

TEST(PageLink, RequestsQueueWhileThePageConnectsAndGoOutInOrder) {
    auto page = FakePage::Create();
    int answered = 0;
    page->onSend = [&](const Json& message) { AnswerLater(page, message["id"], S_OK, {}); };
    PostToMainContext([&] {
        // Made while the outer request waits in its nested loop.
        EXPECT_EQ(page->Request({{"op", "exec"}, {"code", "second"}}, false, nullptr), S_OK);
        ++answered;
    });
    PostToMainContext([&] { page->Connected(); });
    EXPECT_EQ(page->Request({{"op", "exec"}, {"code", "first"}}, false, nullptr), S_OK);
    PumpMessagesUntil([&] { return answered == 1; });
    ASSERT_EQ(page->sent.size(), 2u);
    EXPECT_EQ(page->sent[0]["code"], "first");
    EXPECT_EQ(page->sent[1]["code"], "second");
}

TEST(PageLink, APageThatGoesAwayFailsItsRequestsInsteadOfHangingThem) {
    auto page = FakePage::Create(std::chrono::milliseconds(1));
    page->Connected();
    // Sent and then cut off: fails at once.
    page->onSend = [&](const Json&) { PostToMainContext([&] { page->Disconnected(); }); };
    EXPECT_EQ(page->Request({{"op", "exec"}, {"code", "1"}}, false, nullptr), RPC_E_DISCONNECTED);
    // Queued while away: fails when the page does not come back in time.
    EXPECT_EQ(page->Request({{"op", "exec"}, {"code", "2"}}, false, nullptr), RPC_E_DISCONNECTED);
    // Gone for good: fails without being sent.
    page->Gone();
    const auto sentBefore = page->sent.size();
    EXPECT_EQ(page->Request({{"op", "exec"}, {"code", "3"}}, false, nullptr), RPC_E_DISCONNECTED);
    EXPECT_EQ(page->sent.size(), sentBefore);
}

TEST(PageLink, ObjectsOfAnEarlierPageAreStale) {
    auto page = FakePage::Create();
    page->Connected();
    page->onSend = [&](const Json& message) { AnswerLater(page, message["id"], S_OK, {}); };
    const DispatchPtr old = page->ObjectFor(3);
    const Variant arg = Variant::I4(1);
    EXPECT_EQ(old->Invoke(u"call", DISPATCH_METHOD, {&arg, 1}, nullptr), S_OK);
    page->NewPage();
    page->Connected();
    EXPECT_EQ(old->Invoke(u"call", DISPATCH_METHOD, {&arg, 1}, nullptr), RPC_E_DISCONNECTED);
    EXPECT_EQ(page->sent.size(), 1u);
    EXPECT_EQ(page->ObjectFor(3)->Invoke(u"call", DISPATCH_METHOD, {&arg, 1}, nullptr), S_OK);
}

TEST(PageObject, IsCalledOnTheWindowThreadOnlyAndReleasedThere) {
    auto page = FakePage::Create();
    page->Connected();
    DispatchPtr object = page->ObjectFor(8);
    HRESULT fromWorker = S_OK;
    std::thread([&] {
        fromWorker = object->Invoke(u"call", DISPATCH_METHOD, {}, nullptr);
        object.reset();  // the last reference goes on the worker
    }).join();
    EXPECT_EQ(fromWorker, RPC_E_WRONG_THREAD);
    EXPECT_TRUE(page->sent.empty());
    PumpMessagesUntil([&] { return !page->released.empty(); });
    EXPECT_EQ(page->released, std::vector<std::int64_t>{8});
}

}  // namespace
}  // namespace Quarvel::UI
