/*
 * Implements the page-hosting dialog, which holds window state, answers the page's external calls
 * and forwards script calls to the page. A script method called off the window thread packs its
 * arguments into a block on the caller's stack and sends WM_CROSS_THREAD_CALL. WindowProc hands
 * that message to CrossThreadCall, which calls the same method again on the window thread, where
 * it talks to document_. document_ comes from the first completed document and is dropped by
 * DestroyWindow; without it, script methods give E_POINTER. CreateBSDialog returns the dialog
 * holding one reference and listed as open; DestroyBSDialog destroys the window and drops that
 * reference.
 */
#include "ui/cbs_dialog.h"

#include "common/last_error.h"
#include "common/text_convert.h"
#include "ui/com_object.h"
#include "ui/cross_thread.h"
#include "ui/external_async_thread.h"
#include "ui/message_loop.h"
#include "ui/open_dialogs.h"
#include "ui/task_runner.h"
#include "ui/url_normalize.h"
#include "ui/variant_json.h"
#include "ui/window_chrome.h"

namespace Quarvel::UI {

namespace {

std::u16string TextOrEmpty(const char16_t* text) {
    return text ? std::u16string(text) : u"";
}

// The HRESULT of a cross-thread send: the message result, or the failure to reach the window.
HRESULT SendToWindow(HWND window, CrossThreadOpcode opcode, const void* block) {
    // Cleared first so a zero result can be told apart: only with ERROR_INVALID_WINDOW_HANDLE set
    // afterward does zero mean the window was never reached; otherwise zero is the handler's S_OK.
    SetLastError(ERROR_SUCCESS);
    const LRESULT result =
        SendMessageW(window, WM_CROSS_THREAD_CALL, opcode, reinterpret_cast<LPARAM>(block));
    if (result == 0 && GetLastError() == ERROR_INVALID_WINDOW_HANDLE) {
        return HResultFromWin32(ERROR_INVALID_WINDOW_HANDLE);
    }
    return static_cast<HRESULT>(result);
}

// Packs x into the low 16 bits and y into the high 16 bits, as mouse-message lParams carry them: x
// 10, y 20 gives 0x0014000A, and an x of -1 becomes 0xFFFF in the low word.
LPARAM PackPoint(int x, int y) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                               static_cast<std::uint32_t>(x & 0xFFFF));
}

}  // namespace

IBSDialog* CreateBSDialog(const BSDialogInfo* record) {
    // A null record, or one whose size field differs from kBSDialogInfoSize, is refused with null,
    // so no window is made.
    if (record == nullptr || record->size != kBSDialogInfoSize) return nullptr;
    // The new dialog starts with the one reference that DestroyBSDialog later releases.
    auto* dialog = new CBSDialog(*record);
    dialog->Create(*record);
    AddOpenDialog(dialog);
    return dialog;
}

void DestroyBSDialog(IBSDialog* dialog) {
    // Only dialogs made as CBSDialog are handled; any other IBSDialog is left alone.
    auto* own = dynamic_cast<CBSDialog*>(dialog);
    if (own == nullptr) return;
    // DestroyWindow returns early once the handle is gone, so a dialog already closed by WM_CLOSE
    // can still be passed here; Release then drops the creation reference and deletes the dialog
    // unless another reference remains.
    own->DestroyWindow();
    own->Release();
}

CBSDialog::CBSDialog(const BSDialogInfo& record)
    : commandCallback_(record.commandCallback),
      windowMessageCallback_(record.windowMessageCallback),
      menuProvider_(record.menuProvider),
      icon_(record.icon),
      menu_(record.menu),
      autoSize_(record.autoSize),
      maxWidth_(record.width),
      maxHeight_(record.height),
      htmlResourceId_(record.htmlResourceId),
      htmlResourceName_(TextOrEmpty(record.htmlResourceName)),
      startUrl_(TextOrEmpty(record.startUrl)),
      resourceModule_(record.resourceModule) {}

CBSDialog::~CBSDialog() = default;

void CBSDialog::AddRef() {
    references_.fetch_add(1);
}

void CBSDialog::Release() {
    // fetch_sub returns the count before the decrement, so 1 means this call removed the last
    // reference.
    if (references_.fetch_sub(1) == 1) delete this;
}

void CBSDialog::Create(const BSDialogInfo& record) {
    // Of the two styles, only kCaptionStyle has the WS_BORDER bit, which FitToContent checks when
    // adding height.
    style_ = record.captionStyle ? kCaptionStyle : kBorderlessStyle;
    exStyle_ = kAppWindowExStyle;
    // Non-positive record sizes become 0: width -5 and height 300 give a template of 0 by 300.
    templateSize_ = {record.width < 1 ? 0 : record.width, record.height < 1 ? 0 : record.height};
    CreateHandle();
    // Runs once the handle exists, because it sends the icons to Handle() and records the window
    // thread.
    OnInitDialog();
    // The title is copied only when given; otherwise title_ stays empty.
    if (record.title != nullptr) title_ = record.title;
}

void CBSDialog::OnInitDialog() {
    // Every OnWindowThread check compares against this id, so script calls are marshalled only
    // when made from another thread.
    windowThread_ = GetCurrentThreadId();
    hostFlags_ |= DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_THEME;
    if (icon_ != nullptr) {
        // WindowProc's WM_SETICON case records these as bigIcon_ for 1 and smallIcon_ for 0, so
        // the one record icon fills both.
        SendMessageW(Handle(), WM_SETICON, 1, reinterpret_cast<LPARAM>(icon_));
        SendMessageW(Handle(), WM_SETICON, 0, reinterpret_cast<LPARAM>(icon_));
    }
    notifyMessage_ = RegisterWindowMessageW(u"AssistantNotify");
}

void CBSDialog::DestroyWindow() {
    // Repeat calls do nothing once the handle is gone.
    if (Handle() == nullptr) return;
    // Dropping the page link first makes any later script method fail with E_POINTER.
    document_.reset();
    RemoveOpenDialog(this);
    DestroyHandle();
}

bool CBSDialog::OnWindowThread() const {
    return GetCurrentThreadId() == windowThread_;
}

// Without a window-message callback, every forwarded message yields 0.
LRESULT CBSDialog::Forward(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!windowMessageCallback_) return 0;
    return windowMessageCallback_(this, message, wParam, lParam);
}

LRESULT CBSDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Cross-thread calls are checked before anything else.
    if (message == WM_CROSS_THREAD_CALL) return CrossThreadCall(wParam, lParam);
    // The registered notify message is matched only when it is nonzero, since a failed
    // RegisterWindowMessageW leaves notifyMessage_ at 0.
    if (message != 0 && message == notifyMessage_) {
        Forward(kForwardedNotifyMessage, wParam, lParam);
        return 0;
    }
    switch (message) {
        case WM_CLOSE:
            // The callback hears WM_CLOSE before the window is destroyed, while Handle() is still
            // valid.
            Forward(WM_CLOSE, 0, 0);
            DestroyWindow();
            return 0;
        case WM_COMMAND:
            // Only the low word of wParam is passed, and in lParam: wParam 0x00010005 forwards
            // lParam 5 with wParam 0.
            Forward(WM_COMMAND, 0, wParam & 0xFFFF);
            return 0;
        case WM_COPYDATA:
            // Returns the callback's own result, unlike the other forwarded messages.
            return Forward(WM_COPYDATA, wParam, lParam);
        // wParam 1 sets the big icon and any other value sets the small one; the handle is stored,
        // not copied or freed.
        case WM_SETICON:
            (wParam == 1 ? bigIcon_ : smallIcon_) = reinterpret_cast<HICON>(lParam);
            return 0;
        case WM_NCLBUTTONDOWN:
            // Only caption hits are recorded, which is what OnChromeMouseDown posts.
            if (wParam == HTCAPTION) lastDragPosition_ = lParam;
            return 0;
        default:
            // WM_TIMER included: this window sets no timers, so there is none to kill.
            return 0;
    }
}

LRESULT CBSDialog::CrossThreadCall(WPARAM opcode, LPARAM block) {
    // A null block is refused before any cast; each case reinterprets lParam as the block for its
    // opcode and calls the public method again, which now runs directly because this is the window
    // thread.
    if (block == 0) return E_FAIL;
    switch (opcode) {
        case kOpCallScript: {
            const auto* b = reinterpret_cast<const CallScriptBlock*>(block);
            return CallScript(b->name, b->args, b->count, b->result);
        }
        case kOpDeliverCallback: {
            const auto* b = reinterpret_cast<const DeliverCallbackBlock*>(block);
            // The script callback is invoked through its call member with exactly the block's two
            // arguments.
            return b->callback->Invoke(u"call", DISPATCH_METHOD,
                                       std::span<const Variant>(b->args, 2), nullptr);
        }
        case kOpSetScriptVariable: {
            const auto* b = reinterpret_cast<const SetScriptVariableBlock*>(block);
            return SetScriptVariable(b->name, b->value);
        }
        case kOpGetScriptVariable: {
            const auto* b = reinterpret_cast<const GetScriptVariableBlock*>(block);
            return GetScriptVariable(b->name, b->result);
        }
        case kOpExecScript: {
            const auto* b = reinterpret_cast<const ExecScriptBlock*>(block);
            return ExecScript(b->code);
        }
        case kOpCreateScriptObject: {
            const auto* b = reinterpret_cast<const CreateScriptObjectBlock*>(block);
            return CreateScriptObject(b->constructorName, b->object, *b->filler);
        }
        default:
            // An unknown opcode gives E_FAIL.
            return E_FAIL;
    }
}

HRESULT CBSDialog::FitToContent(int width, int height) {
    // A non-positive width or height asks for the page's measured size, which needs document_.
    if (width <= 0 || height <= 0) {
        if (!document_) return E_POINTER;
        int measuredWidth = 0;
        int measuredHeight = 0;
        const HRESULT hr = document_->MeasureContent(measuredWidth, measuredHeight);
        if (Failed(hr)) return hr;
        if (style_ & WS_BORDER) {
            // With WS_BORDER in the style, extra height is added to the measured height, more when
            // DOCHOSTUIFLAG_SCROLL_NO is set.
            measuredHeight += (hostFlags_ & DOCHOSTUIFLAG_SCROLL_NO) ? 28 : 20;
        }
        // Only non-positive dimensions are replaced: width 0 and height 300, with a measured size
        // of 640 by 480, give 640 by 300.
        if (width <= 0) width = measuredWidth;
        if (height <= 0) height = measuredHeight;
    }
    // A positive maximum from the record caps each dimension, while 0 means no cap; with maxWidth_
    // 500, the example above becomes 500 by 300.
    if (maxWidth_ > 0 && maxWidth_ < width) width = maxWidth_;
    if (maxHeight_ > 0 && maxHeight_ < height) height = maxHeight_;
    size_ = {width, height};
    return S_OK;
}

HRESULT CBSDialog::CallScript(std::u16string_view name, const Variant* args, UINT count,
                              Variant* result) {
    if (!OnWindowThread()) {
        // The block lives on this stack; SendToWindow returns only after the window thread has
        // handled it, so its pointers stay valid throughout.
        const CallScriptBlock block{name, args, count, result};
        return SendToWindow(Handle(), kOpCallScript, &block);
    }
    if (!document_) return E_POINTER;
    // A null args pointer counts as no arguments, whatever count says.
    Json message = {
        {"op", "call"},
        {"function", Utf16ToUtf8(name)},
        {"args", ArgumentsInScriptOrder(std::span<const Variant>(args, args ? count : 0))}};
    return document_->Request(std::move(message), false, result);
}

HRESULT CBSDialog::SetScriptVariable(std::u16string_view name, const Variant* value) {
    if (!OnWindowThread()) {
        const SetScriptVariableBlock block{name, value};
        return SendToWindow(Handle(), kOpSetScriptVariable, &block);
    }
    if (!document_) return E_POINTER;
    if (value == nullptr) return E_POINTER;
    return document_->Request(
        {{"op", "set"}, {"name", Utf16ToUtf8(name)}, {"value", VariantToJson(*value)}}, false,
        nullptr);
}

HRESULT CBSDialog::GetScriptVariable(std::u16string_view name, Variant* result) {
    if (!OnWindowThread()) {
        const GetScriptVariableBlock block{name, result};
        return SendToWindow(Handle(), kOpGetScriptVariable, &block);
    }
    if (!document_) return E_POINTER;
    return document_->Request({{"op", "get"}, {"name", Utf16ToUtf8(name)}}, true, result);
}

HRESULT CBSDialog::ExecScript(std::u16string_view code) {
    if (!OnWindowThread()) {
        const ExecScriptBlock block{code};
        return SendToWindow(Handle(), kOpExecScript, &block);
    }
    if (!document_) return E_POINTER;
    return document_->Request({{"op", "exec"}, {"code", Utf16ToUtf8(code)}}, false, nullptr);
}

HRESULT CBSDialog::CreateScriptObject(std::u16string_view constructorName, DispatchPtr* object,
                                      const ScriptObjectFiller& filler) {
    if (!OnWindowThread()) {
        const CreateScriptObjectBlock block{constructorName, object, &filler};
        return SendToWindow(Handle(), kOpCreateScriptObject, &block);
    }
    if (!document_) return E_POINTER;
    if (object == nullptr) return E_POINTER;
    Variant made;
    const HRESULT hr = document_->Request(
        {{"op", "construct"}, {"name", Utf16ToUtf8(constructorName)}}, true, &made);
    if (Failed(hr)) return hr;
    // Anything but a non-null dispatch object, such as a number or null, gives DISP_E_TYPEMISMATCH
    // and leaves *object untouched.
    if (made.Type() != VT_DISPATCH || !made.DispatchValue()) return DISP_E_TYPEMISMATCH;
    *object = made.DispatchValue();
    // The object is stored before the filler runs, so a failing filler returns its HRESULT with
    // *object already set; without a filler the result is S_OK.
    return filler ? filler(*object) : S_OK;
}

DispatchPtr CBSDialog::getCom(const Variant& id) {
    DispatchPtr object;
    // With CreateComObject as shown, every id fails, so getCom returns null for all ids.
    if (Failed(CreateComObject(id.BstrValue(), &object))) return nullptr;
    return object;
}

Variant CBSDialog::callc(const Variant& name, const Variant& a1, const Variant& a2,
                         const Variant& a3, const Variant& a4) {
    return RunCommand(name, a1, a2, a3, a4);
}

void CBSDialog::asyncallc(const Variant& callback, const Variant& name, const Variant& a1,
                          const Variant& a2, const Variant& a3, const Variant& a4) {
    PostTask(true, callback, name, a1, a2, a3, a4);
}

void CBSDialog::asyncalld(const Variant& callback, const Variant& name, const Variant& a1,
                          const Variant& a2, const Variant& a3, const Variant& a4) {
    PostTask(false, callback, name, a1, a2, a3, a4);
}

// asyncallc passes queued true and asyncalld passes false; a callback that is not VT_DISPATCH
// becomes a null script, and the task goes to the shared TaskRunner.
void CBSDialog::PostTask(bool queued, const Variant& callback, const Variant& name,
                         const Variant& a1, const Variant& a2, const Variant& a3,
                         const Variant& a4) {
    DispatchPtr script = callback.Type() == VT_DISPATCH ? callback.DispatchValue() : nullptr;
    TaskRunner::Instance().Post(
        new ExternalAsyncThread(queued, this, std::move(script), name, a1, a2, a3, a4));
}

Variant CBSDialog::RunCommand(const Variant& name, const Variant& a1, const Variant& a2,
                              const Variant& a3, const Variant& a4) {
    // Without a command callback, the result is an empty Variant.
    if (!commandCallback_) return {};
    return commandCallback_(this, &name, &a1, &a2, &a3, &a4);
}

bool CBSDialog::OnBeforeNavigate(std::u16string_view url) {
    // True, which cancels the navigation, when the normalized target matches the current page up
    // to a trailing slash.
    return SameUrlIgnoringTrailingSlash(NormalizeUrl(url), currentUrl_);
}

void CBSDialog::OnDocumentComplete(std::u16string_view url, std::shared_ptr<PageLink> page) {
    // Only when autoSize_ is exactly 1 is the size refitted to the page on each completed
    // document.
    if (autoSize_ == 1) FitToContent(-1, -1);
    // Only the first completed document sets centered_ and becomes document_; later navigations
    // just update currentUrl_.
    if (currentUrl_.empty()) {
        centered_ = true;
        document_ = std::move(page);
    }
    currentUrl_ = NormalizeUrl(url);
}

void CBSDialog::OnBodyResize() {
    // The same autoSize_ rule applies when the page body resizes.
    if (autoSize_ == 1) FitToContent(-1, -1);
}

void CBSDialog::OnChromeClick(std::u16string_view receivingId) {
    // The action depends on the clicked element; every click, whatever its action, is then
    // reported to the command callback below.
    switch (ClickAction(receivingId)) {
        case ChromeAction::Cancel:
            // The dialog's cancel handler is empty: Esc and "ui_close" never end it.
            break;
        case ChromeAction::Quit:
            // Posts WM_QUIT to the calling thread's queue rather than closing only this dialog.
            PostQuitMessage(0);
            break;
        case ChromeAction::Maximize:
            // These show commands only record showCommand_ through the member ShowWindow.
            ShowWindow(SW_SHOWMAXIMIZED);
            break;
        case ChromeAction::Restore:
            ShowWindow(SW_RESTORE);
            break;
        case ChromeAction::Minimize:
            ShowWindow(SW_MINIMIZE);
            break;
        case ChromeAction::Menu: {
            // A menu provider takes precedence over the record's menu; a null result keeps the
            // previous lastPopupMenu_.
            const HMENU menu = menuProvider_ ? menuProvider_(this) : menu_;
            if (menu != nullptr) lastPopupMenu_ = menu;
            break;
        }
        case ChromeAction::None:
            break;
    }
    // The report is ui_notify, with the element id as the first argument and three empty Variants.
    if (commandCallback_) {
        const Variant name = Variant::Bstr(u"ui_notify");
        const Variant id = Variant::Bstr(std::u16string(receivingId));
        const Variant empty;
        commandCallback_(this, &name, &id, &empty, &empty, &empty);
    }
}

void CBSDialog::OnChromeMouseDown(std::u16string_view receivingId, int x, int y) {
    // Presses on elements that do not drag the window are ignored; the others are posted as a
    // caption press, and WindowProc stores the point as lastDragPosition_ when it handles the
    // message.
    if (!PressDragsWindow(receivingId)) return;
    PostMessageW(Handle(), WM_NCLBUTTONDOWN, HTCAPTION, PackPoint(x, y));
}

}  // namespace Quarvel::UI
