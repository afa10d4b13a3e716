// TaskRunner: the process-wide runner of asynchronous script calls. Queued tasks run one at
// a time, in posting order, on one shared worker that exists while its queue is not empty;
// other tasks get a thread of their own.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "ui/thread_parameter.h"

namespace Quarvel::UI {

class TaskRunner {
  public:
    // The one runner of the process; it lives until the process ends.
    static TaskRunner& Instance();

    // Takes ownership of `task`: it runs and is then released. A thread that cannot be
    // started leaves the task unrun; nothing is reported.
    void Post(Model::IThreadParameter* task);

  private:
    TaskRunner() = default;
    void WorkerMain();

    // The critical section that guards the queue and the start and exit of the worker.
    std::mutex section_;
    std::deque<Model::IThreadParameter*> queue_;
    // The shared worker; empty while none runs.
    std::optional<std::thread::id> worker_;
};

}  // namespace Quarvel::UI
