// The dialogs of a test: answers are queued by the test beforehand, every request is kept
// for it to read. With no answer queued, a message gives IDOK and a question IDNO.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "ui/dialogs.h"

namespace Quarvel::UI {

class QueuedDialogs : public IDialogs {
  public:
    void PushAnswer(int answer);
    std::vector<DialogRequest> Requests() const;
    int Show(const DialogRequest& request) override;

  private:
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<DialogRequest> requests_;
};

}  // namespace Quarvel::UI
