// IThreadParameter: a unit of work for a thread. Slots: destructor, Run, Release.
#pragma once

namespace Quarvel::Model {

class IThreadParameter {
  public:
    explicit IThreadParameter(bool queuedOnWorker) : queued(queuedOnWorker) {}
    IThreadParameter(const IThreadParameter&) = delete;
    IThreadParameter& operator=(const IThreadParameter&) = delete;
    virtual ~IThreadParameter() = default;
    virtual void Run() = 0;
    // Deletes the object.
    virtual void Release() { delete this; }

    // True: the task goes to the shared worker; false: it gets a thread of its own.
    bool queued;
};

}  // namespace Quarvel::Model
