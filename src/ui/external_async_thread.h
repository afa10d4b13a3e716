// ExternalAsyncThread: the task of one asyncallc or asyncalld. It runs the command through the
// dialog's command callback and delivers the result to the script callback.
#pragma once

#include "ui/dispatch.h"
#include "ui/thread_parameter.h"
#include "ui/variant.h"

namespace Quarvel::UI {

class CBSDialog;

class ExternalAsyncThread : public Model::IThreadParameter {
  public:
    // Copies the five values (VariantCopy) and holds a reference on the dialog and on the
    // script callback, which may be null.
    ExternalAsyncThread(bool queued, CBSDialog* dialog, DispatchPtr scriptCallback,
                        const Variant& name, const Variant& a1, const Variant& a2,
                        const Variant& a3, const Variant& a4);
    ~ExternalAsyncThread() override;
    void Run() override;

  private:
    CBSDialog* dialog_;
    DispatchPtr scriptCallback_;
    Variant name_;
    Variant a1_;
    Variant a2_;
    Variant a3_;
    Variant a4_;
};

// Delivers an asynchronous result: on the window's thread the callback's "call" member runs
// with `args` (result, then the callback itself, in invocation order), so the script sees
// callback.call(callback, result); from any other thread the delivery is sent to the dialog
// window (WM_USER + 1, opcode 2) and waited for.
HRESULT InvokeScriptCallback(Variant args[2], IDispatch* scriptCallback, CBSDialog* dialog);

}  // namespace Quarvel::UI
