#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/task_runner.h"

namespace Quarvel::UI {
namespace {

// Counts down to zero; waits have no time limit (a hang is a failure CTest reports).
class Latch {
  public:
    explicit Latch(int count) : count_(count) {}
    void CountDown() {
        std::lock_guard lock(mutex_);
        if (--count_ == 0) zero_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        zero_.wait(lock, [&] { return count_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable zero_;
    int count_;
};

class FunctionTask : public Model::IThreadParameter {
  public:
    FunctionTask(bool queued, std::function<void()> work, std::atomic<int>* released = nullptr)
        : IThreadParameter(queued), work_(std::move(work)), released_(released) {}
    ~FunctionTask() override {
        if (released_) ++*released_;
    }
    void Run() override { work_(); }

  private:
    std::function<void()> work_;
    std::atomic<int>* released_;
};

TEST(TaskRunner, QueuedTasksRunOneAtATimeInPostingOrderOffThePostingThread) {
    constexpr int kTasks = 300;
    std::vector<int> order;
    std::mutex orderMutex;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> onPoster{false};
    std::atomic<int> released{0};
    Latch done(kTasks);
    const auto poster = std::this_thread::get_id();
    for (int i = 0; i < kTasks; ++i) {
        TaskRunner::Instance().Post(new FunctionTask(
            true,
            [&, i] {
                if (running.fetch_add(1) != 0) overlapped = true;
                if (std::this_thread::get_id() == poster) onPoster = true;
                if (i % 50 == 0) std::this_thread::yield();
                {
                    std::lock_guard lock(orderMutex);
                    order.push_back(i);
                }
                running.fetch_sub(1);
                done.CountDown();
            },
            &released));
    }
    done.Wait();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onPoster);
    // Every task was released after it ran; the last one may be in its Release right now.
    while (released.load() != kTasks) std::this_thread::yield();
}

TEST(TaskRunner, ATaskPostedJustAsTheWorkerFindsItsQueueEmptyStillRuns) {
    // Each round lets the worker run out of work and posts again right then, so that the post
    // meets the worker's last look at its queue over and over.
    for (int round = 0; round < 3000; ++round) {
        Latch first(1);
        Latch second(1);
        TaskRunner::Instance().Post(new FunctionTask(true, [&] { first.CountDown(); }));
        first.Wait();
        TaskRunner::Instance().Post(new FunctionTask(true, [&] { second.CountDown(); }));
        second.Wait();
    }
}

TEST(TaskRunner, OwnThreadTasksOverlapEachOtherAndTheSharedWorker) {
    // The queued task holds the shared worker until the two own-thread tasks have both started,
    // which they can only do at the same time as it and as each other.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    Latch done(3);
    auto startAndWaitForBoth = [&] {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        changed.wait(lock, [&] { return started >= 2; });
    };
    TaskRunner::Instance().Post(new FunctionTask(true, [&] {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return started >= 2; });
        }
        done.CountDown();
    }));
    for (int i = 0; i < 2; ++i) {
        TaskRunner::Instance().Post(new FunctionTask(false, [&] {
            startAndWaitForBoth();
            done.CountDown();
        }));
    }
    done.Wait();
}

}  // namespace
}  // namespace Quarvel::UI
