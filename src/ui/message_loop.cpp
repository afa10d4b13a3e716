/*
 * Runs the program's loop on GLib's default main context and lets other threads reach the thread
 * that iterates it. Posted work goes into one locked queue, and each item gets its own idle source
 * that pops the oldest item when it fires. SendToMainContext blocks its caller on a condition
 * variable until its item has run. The quit request and the running flag are atomics, each set
 * together with a context wakeup so that a blocked iteration returns and rechecks them.
 */
#include "ui/message_loop.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Quarvel::UI {

namespace {

std::atomic<bool> g_running{true};
// Set by PostQuitMessage and cleared by the loop's exchange, so one quit ends one loop; a quit
// posted while no loop runs ends the next one.
std::atomic<bool> g_quitPosted{false};
std::atomic<int> g_quitCode{0};
// The thread that iterates the main context: the window's thread.
std::atomic<DWORD> g_loopThread{0};

GMainContext* MainContext() {
    return g_main_context_default();
}

// Work handed to the main context, in order. The queue's own lock carries the work from the
// posting thread to the loop thread.
struct PostedWork {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
};

PostedWork& Posted() {
    static auto* posted = new PostedWork;
    return *posted;
}

void Attach(std::function<void()> work) {
    {
        auto& posted = Posted();
        std::lock_guard lock(posted.mutex);
        posted.queue.push_back(std::move(work));
    }
    // One source per item: sources of one priority run in the order they were attached, so
    // each takes the oldest item.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer) -> gboolean {
            std::function<void()> next;
            {
                auto& posted = Posted();
                std::lock_guard lock(posted.mutex);
                // The item is popped under the lock but run after the lock is released, so the
                // work itself may post more work.
                next = std::move(posted.queue.front());
                posted.queue.pop_front();
            }
            next();
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
    g_source_attach(source, MainContext());
    g_source_unref(source);
}

}  // namespace

DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(syscall(SYS_gettid));
}

bool RunningFlag() {
    return g_running.load();
}

void SetRunningFlag(bool running) {
    g_running.store(running);
    g_main_context_wakeup(MainContext());
}

void PostQuitMessage(int exitCode) {
    g_quitCode.store(exitCode);
    g_quitPosted.store(true);
    g_main_context_wakeup(MainContext());
}

int QuitExitCode() {
    return g_quitCode.load();
}

void AdoptMainContext() {
    g_loopThread.store(GetCurrentThreadId());
}

int RunMessageLoop() {
    AdoptMainContext();
    // The exchange reads and clears the quit flag in one step: after PostQuitMessage(3) the next
    // check sees true, resets it, and leaves with QuitExitCode() at 3.
    while (g_running.load() && !g_quitPosted.exchange(false)) {
        g_main_context_iteration(MainContext(), TRUE);
    }
    return 1;
}

void PumpMessagesUntil(const std::function<bool()>& done) {
    AdoptMainContext();
    while (!done()) g_main_context_iteration(MainContext(), TRUE);
}

LRESULT SendToMainContext(const std::function<LRESULT()>& work) {
    // On the loop thread the work runs inline, because queuing it and then waiting would block the
    // very thread that has to run it.
    if (g_loopThread.load() == GetCurrentThreadId()) return work();

    struct Call {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        LRESULT result = 0;
    };
    auto call = std::make_shared<Call>();
    // `work` is captured by reference, which holds because this call waits below until the item
    // has run; `call` is shared so the item and the waiter both keep it.
    Attach([call, &work] {
        const LRESULT result = work();
        std::lock_guard lock(call->mutex);
        call->result = result;
        call->done = true;
        call->finished.notify_one();
    });
    std::unique_lock lock(call->mutex);
    call->finished.wait(lock, [&] { return call->done; });
    return call->result;
}

void PostToMainContext(std::function<void()> work) {
    Attach(std::move(work));
}

}  // namespace Quarvel::UI
