#include "ui/task_runner.h"

#include <system_error>

namespace Quarvel::UI {

TaskRunner& TaskRunner::Instance() {
    // Never destroyed: detached workers may still use it while the process ends.
    static auto* runner = new TaskRunner;
    return *runner;
}

void TaskRunner::Post(Model::IThreadParameter* task) {
    if (task == nullptr) return;
    if (!task->queued) {
        try {
            std::thread([task] {
                task->Run();
                task->Release();
            }).detach();
        } catch (const std::system_error&) {
            task->Release();
        }
        return;
    }
    std::lock_guard hold(section_);
    queue_.push_back(task);
    if (worker_) return;
    try {
        std::thread worker([this] { WorkerMain(); });
        worker_ = worker.get_id();
        worker.detach();
    } catch (const std::system_error&) {
        // The task stays queued; the next Post tries again to start a worker.
    }
}

void TaskRunner::WorkerMain() {
    for (;;) {
        Model::IThreadParameter* task = nullptr;
        {
            std::lock_guard hold(section_);
            if (queue_.empty()) {
                // Decided under the same hold as the queue check, so that a task posted now
                // starts a new worker.
                worker_.reset();
                return;
            }
            task = queue_.front();
            queue_.pop_front();
        }
        task->Run();
        task->Release();
    }
}

}  // namespace Quarvel::UI
