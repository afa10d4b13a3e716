/*
 * Runs one asynchronous command and hands its result to a script callback. The constructor copies
 * the command's name and four arguments and takes a reference on the dialog, which the destructor
 * gives back. Run asks the dialog's command callback for a result, when the dialog has one, and
 * passes it to InvokeScriptCallback. That function calls the callback directly on the dialog
 * window's thread; from any other thread it sends the call to the window and waits for it.
 */
#include "ui/external_async_thread.h"

#include "common/last_error.h"
#include "ui/cbs_dialog.h"
#include "ui/cross_thread.h"
#include "ui/message_loop.h"

namespace Quarvel::UI {

ExternalAsyncThread::ExternalAsyncThread(bool queued, CBSDialog* dialog, DispatchPtr scriptCallback,
                                         const Variant& name, const Variant& a1, const Variant& a2,
                                         const Variant& a3, const Variant& a4)
    : IThreadParameter(queued), dialog_(dialog), scriptCallback_(std::move(scriptCallback)) {
    // Keeps the dialog alive for as long as this task exists; the Release in the destructor
    // balances it.
    dialog_->AddRef();
    VariantCopy(&name_, &name);
    VariantCopy(&a1_, &a1);
    VariantCopy(&a2_, &a2);
    VariantCopy(&a3_, &a3);
    VariantCopy(&a4_, &a4);
}

ExternalAsyncThread::~ExternalAsyncThread() {
    scriptCallback_.reset();
    VariantClear(&name_);
    VariantClear(&a1_);
    VariantClear(&a2_);
    VariantClear(&a3_);
    VariantClear(&a4_);
    dialog_->Release();
}

void ExternalAsyncThread::Run() {
    Variant args[2];
    if (dialog_->HasCommandCallback()) {
        // Without a command callback args[0] stays empty, so the script callback still runs and
        // receives an empty result.
        const Variant result = dialog_->RunCommand(name_, a1_, a2_, a3_, a4_);
        VariantCopy(&args[0], &result);
    }
    args[1] = Variant::Dispatch(scriptCallback_);
    if (scriptCallback_) InvokeScriptCallback(args, scriptCallback_.get(), dialog_);
    VariantClear(&args[0]);
    VariantClear(&args[1]);
}

HRESULT InvokeScriptCallback(Variant args[2], IDispatch* scriptCallback, CBSDialog* dialog) {
    if (GetCurrentThreadId() == dialog->WindowThreadId()) {
        return scriptCallback->Invoke(u"call", DISPATCH_METHOD, std::span<const Variant>(args, 2),
                                      nullptr);
    }
    DeliverCallbackBlock block{args, scriptCallback};
    // Clearing the last error lets a 0 returned by a window that no longer exists be told apart
    // from a handler that returned 0 itself.
    SetLastError(ERROR_SUCCESS);
    const LRESULT result = SendMessageW(dialog->GetHwnd(), WM_CROSS_THREAD_CALL, kOpDeliverCallback,
                                        reinterpret_cast<LPARAM>(&block));
    if (result == 0 && GetLastError() == ERROR_INVALID_WINDOW_HANDLE) {
        return HResultFromWin32(ERROR_INVALID_WINDOW_HANDLE);
    }
    // Otherwise the window handler's LRESULT is passed through as the HRESULT.
    return static_cast<HRESULT>(result);
}

}  // namespace Quarvel::UI
