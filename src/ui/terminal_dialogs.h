// The dialogs on a terminal without a display: the text goes to standard error and the
// answer is the one given beforehand (--answer yes|no). Never waits for input.
#pragma once

#include <cstdio>

#include "ui/dialogs.h"

namespace Quarvel::UI {

enum class TerminalAnswer { Yes, No };

class TerminalDialogs : public IDialogs {
  public:
    explicit TerminalDialogs(TerminalAnswer answer, std::FILE* out = stderr)
        : answer_(answer), out_(out) {}
    int Show(const DialogRequest& request) override;

  private:
    TerminalAnswer answer_;
    std::FILE* out_;
};

}  // namespace Quarvel::UI
