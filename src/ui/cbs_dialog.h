// CBSDialog: the program's dialog, whose client area is the page. This is the window without
// a display: it keeps the window's state (title, style, size, show state, icons), runs the
// external object that the page calls (window.external) and reaches the page through the
// PageLink of the transport that carries it.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "ui/bs_dialog.h"
#include "ui/page_link.h"
#include "ui/window.h"

namespace Quarvel::UI {

inline constexpr DWORD kCaptionStyle = 0x90CA0088;     // WS_POPUP | WS_VISIBLE | WS_CAPTION | ...
inline constexpr DWORD kBorderlessStyle = 0x900A0008;  // WS_POPUP | WS_VISIBLE | WS_SYSMENU | ...
inline constexpr DWORD kAppWindowExStyle = 0x40000;    // WS_EX_APPWINDOW
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD DOCHOSTUIFLAG_DIALOG = 0x1;
inline constexpr DWORD DOCHOSTUIFLAG_SCROLL_NO = 0x8;
inline constexpr DWORD DOCHOSTUIFLAG_THEME = 0x40000;
inline constexpr UINT kForwardedNotifyMessage = 0x8001;

inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

class CBSDialog final : public IBSDialog, public Window {
  public:
    explicit CBSDialog(const BSDialogInfo& record);
    ~CBSDialog() override;

    // Creates the window from the record on the calling thread and initialises it.
    void Create(const BSDialogInfo& record);
    // DestroyWindow: the page reference is dropped, the dialog leaves the open-dialog list.
    void DestroyWindow();

    // Asynchronous tasks hold the object; the last Release deletes it.
    void AddRef();
    void Release();

    HWND GetHwnd() override { return Handle(); }
    HRESULT FitToContent(int width, int height) override;
    HRESULT CallScript(std::u16string_view name, const Variant* args, UINT count,
                       Variant* result) override;
    HRESULT SetScriptVariable(std::u16string_view name, const Variant* value) override;
    HRESULT GetScriptVariable(std::u16string_view name, Variant* result) override;
    HRESULT ExecScript(std::u16string_view code) override;
    HRESULT CreateScriptObject(std::u16string_view constructorName, DispatchPtr* object,
                               const ScriptObjectFiller& filler) override;

    // The external object of the page, in the order of its dispatch table. The transport calls
    // these on the window's thread.
    DispatchPtr getCom(const Variant& id);
    Variant callc(const Variant& name, const Variant& a1, const Variant& a2, const Variant& a3,
                  const Variant& a4);
    void asyncallc(const Variant& callback, const Variant& name, const Variant& a1,
                   const Variant& a2, const Variant& a3, const Variant& a4);
    void asyncalld(const Variant& callback, const Variant& name, const Variant& a1,
                   const Variant& a2, const Variant& a3, const Variant& a4);

    // The command callback with this dialog; VT_EMPTY when none is set. Any thread.
    bool HasCommandCallback() const { return static_cast<bool>(commandCallback_); }
    Variant RunCommand(const Variant& name, const Variant& a1, const Variant& a2, const Variant& a3,
                       const Variant& a4);

    // Browser events, reported by the transport on the window's thread.
    // True cancels the navigation: its target is the current page.
    bool OnBeforeNavigate(std::u16string_view url);
    void OnDocumentComplete(std::u16string_view url, std::shared_ptr<PageLink> page);
    void OnBodyResize();
    // A click inside one of the six clickable chrome elements; `receivingId` is the id of the
    // element that received it.
    void OnChromeClick(std::u16string_view receivingId);
    // A mouse press inside "ui_title", at screen position x, y.
    void OnChromeMouseDown(std::u16string_view receivingId, int x, int y);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The thread id stored when the window was initialised.
    DWORD WindowThreadId() const { return windowThread_; }
    UINT HtmlResourceId() const { return htmlResourceId_; }
    const std::u16string& HtmlResourceName() const { return htmlResourceName_; }
    const std::u16string& StartUrl() const { return startUrl_; }
    const std::u16string& CurrentUrl() const { return currentUrl_; }
    bool HasPageDocument() const { return static_cast<bool>(document_); }

    // The window's state.
    DWORD Style() const { return style_; }
    DWORD ExStyle() const { return exStyle_; }
    DWORD HostFlags() const { return hostFlags_; }
    WindowSize TemplateSize() const { return templateSize_; }
    WindowSize Size() const { return size_; }
    const std::u16string& Title() const { return title_; }
    int ShowCommand() const { return showCommand_; }
    bool Centered() const { return centered_; }
    HICON BigIcon() const { return bigIcon_; }
    HICON SmallIcon() const { return smallIcon_; }
    HMENU LastPopupMenu() const { return lastPopupMenu_; }
    LPARAM LastDragPosition() const { return lastDragPosition_; }
    HMODULE ResourceModule() const { return resourceModule_; }
    void ShowWindow(int command) { showCommand_ = command; }

  private:
    void OnInitDialog();
    LRESULT CrossThreadCall(WPARAM opcode, LPARAM block);
    LRESULT Forward(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnWindowThread() const;
    void PostTask(bool queued, const Variant& callback, const Variant& name, const Variant& a1,
                  const Variant& a2, const Variant& a3, const Variant& a4);

    std::atomic<int> references_{1};
    CommandCallback commandCallback_;
    WindowMessageCallback windowMessageCallback_;
    MenuProvider menuProvider_;
    HICON icon_;
    HMENU menu_;
    DWORD autoSize_;
    int maxWidth_;
    int maxHeight_;
    UINT htmlResourceId_;
    std::u16string htmlResourceName_;
    std::u16string startUrl_;
    HMODULE resourceModule_;
    DWORD windowThread_ = 0;
    std::u16string currentUrl_;
    std::shared_ptr<PageLink> document_;

    DWORD style_ = 0;
    DWORD exStyle_ = 0;
    DWORD hostFlags_ = 0;
    UINT notifyMessage_ = 0;
    WindowSize templateSize_;
    WindowSize size_;
    std::u16string title_;
    int showCommand_ = 0;
    bool centered_ = false;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HMENU lastPopupMenu_ = nullptr;
    LPARAM lastDragPosition_ = 0;
};

}  // namespace Quarvel::UI
