/*
 * Holds scripted dialog answers for tests and records every request; one mutex guards both lists.
 */
#include "ui/queued_dialogs.h"

namespace Quarvel::UI {

void QueuedDialogs::PushAnswer(int answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

std::vector<DialogRequest> QueuedDialogs::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int QueuedDialogs::Show(const DialogRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // The request is recorded even when the default answer is given.
    if (answers_.empty()) return request.kind == DialogKind::YesNo ? IDNO : IDOK;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

}  // namespace Quarvel::UI
