/*
 * Tests for the message loop run on the test's own thread: ending it by a quit posted from another
 * thread or by clearing the running flag, running a worker's send on the loop thread, and
 * numbering named window messages. The tests share one loop, so the first checks that its quit was
 * consumed and the second sets the flag again.
 */
#include <gtest/gtest.h>

#include <thread>

#include "loop_helpers.h"
#include "ui/message_loop.h"
#include "ui/window.h"

namespace Quarvel::UI {
namespace {

TEST(MessageLoop, EndsOnAQuitFromAnyThreadWithItsCode) {
    std::thread([] { PostQuitMessage(3); }).join();
    // RunMessageLoop gives 1 on a quit, and the posted code is kept apart for QuitExitCode.
    EXPECT_EQ(RunMessageLoop(), 1);
    EXPECT_EQ(QuitExitCode(), 3);
    EXPECT_FALSE(UI::Test::TakePendingQuit());
}

TEST(MessageLoop, EndsWhenTheRunningFlagIsCleared) {
    std::thread worker;
    PostToMainContext([&] { worker = std::thread([] { SetRunningFlag(false); }); });
    EXPECT_EQ(RunMessageLoop(), 1);
    worker.join();
    EXPECT_FALSE(RunningFlag());
    SetRunningFlag(true);
}

TEST(MessageLoop, ASendFromAnotherThreadRunsOnTheLoopThreadAndReturnsItsResult) {
    AdoptMainContext();
    const DWORD loopThread = GetCurrentThreadId();
    DWORD ranOn = 0;
    LRESULT result = 0;
    bool finished = false;
    std::thread worker([&] {
        result = SendToMainContext([&]() -> LRESULT {
            ranOn = GetCurrentThreadId();
            return 1234;
        });
        PostToMainContext([&] { finished = true; });
    });
    // The loop must be pumped here, because the worker's send blocks until the loop thread runs
    // it.
    PumpMessagesUntil([&] { return finished; });
    worker.join();
    EXPECT_EQ(result, 1234);
    EXPECT_EQ(ranOn, loopThread);
}

TEST(WindowMessages, RegisteredNamesGetOneNumberWithoutRegardToCase) {
    const UINT notify = RegisterWindowMessageW(u"AssistantNotify");
    EXPECT_GE(notify, 0xC000u);
    EXPECT_LE(notify, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(u"ASSISTANTNOTIFY"), notify);
    EXPECT_NE(RegisterWindowMessageW(u"TaskbarCreated"), notify);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
    // Messages to an unknown window handle do nothing and report 0 or FALSE.
    EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(0x4), WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(PostMessageW(reinterpret_cast<HWND>(0x4), WM_CLOSE, 0, 0), FALSE);
}

}  // namespace
}  // namespace Quarvel::UI
