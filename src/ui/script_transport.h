// The script transport (norvale --script): the page is a program on the other end of a pair
// of pipes speaking one JSON object per line. It sends callc, asyncallc and asyncalld lines and
// replies; the host writes results, callbacks, page calls, dialogs and the exit line.
#pragma once

#include <memory>

#include "ui/dialogs.h"

namespace Quarvel::UI {

class CBSDialog;
class ScriptPage;

struct ScriptTransportOptions {
    // Every page call is answered at once with S_OK and VT_EMPTY, every message box with its
    // default (OK, or no for a question).
    bool autoReply = false;
};

class ScriptTransport {
  public:
    // Reads lines from `inputFd` and writes lines to `outputFd`; neither is closed here.
    ScriptTransport(int inputFd, int outputFd, ScriptTransportOptions options);
    ~ScriptTransport();
    ScriptTransport(const ScriptTransport&) = delete;
    ScriptTransport& operator=(const ScriptTransport&) = delete;

    // Makes the script the dialog's page and starts reading lines on the main context. The end
    // of input closes the dialog window, as the window's close would.
    void Attach(CBSDialog* dialog);
    // The message boxes as dialog lines answered by the script.
    std::shared_ptr<IDialogs> Dialogs() const;
    // {"op":"exit","code":code}: the program is ending.
    void WriteExit(int code);

  private:
    std::shared_ptr<ScriptPage> page_;
};

}  // namespace Quarvel::UI
