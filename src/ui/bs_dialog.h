// IBSDialog: how the host reaches the page and the window of a dialog, and the record from
// which a dialog is created.
#pragma once

#include <functional>
#include <string_view>

#include "common/win32_types.h"
#include "ui/com_types.h"
#include "ui/variant.h"

namespace Quarvel::UI {

class IBSDialog;

// The host command callback: (dialog, name, argument 1 to 4) → the command's result. The name
// is VT_BSTR or a command number (VT_I4).
using CommandCallback =
    std::function<Variant(IBSDialog*, const Variant* name, const Variant* a1, const Variant* a2,
                          const Variant* a3, const Variant* a4)>;
// Receives forwarded window messages: (dialog, message, first, second).
using WindowMessageCallback = std::function<LRESULT(IBSDialog*, UINT, WPARAM, LPARAM)>;
// Returns the popup menu of the "ui_menu" element.
using MenuProvider = std::function<HMENU(IBSDialog*)>;
// Fills a script object that CreateScriptObject constructed.
using ScriptObjectFiller = std::function<HRESULT(const DispatchPtr& object)>;

// The value the size field must hold: the record's size in the layout it was defined with.
inline constexpr DWORD kBSDialogInfoSize = 64;

// BSDialogInfo: the dialog creation record, filled with its defaults.
struct BSDialogInfo {
    DWORD size = kBSDialogInfoSize;
    HWND parent = nullptr;
    const char16_t* title = nullptr;
    bool captionStyle = true;
    DWORD autoSize = 0;
    int width = 0;
    int height = 0;
    HMODULE resourceModule = nullptr;
    HICON icon = nullptr;
    HMENU menu = nullptr;
    MenuProvider menuProvider;
    UINT htmlResourceId = 0;
    const char16_t* htmlResourceName = nullptr;
    const char16_t* startUrl = nullptr;
    CommandCallback commandCallback;
    WindowMessageCallback windowMessageCallback;
};

class IBSDialog {
  public:
    IBSDialog() = default;
    IBSDialog(const IBSDialog&) = delete;
    IBSDialog& operator=(const IBSDialog&) = delete;

    // Slot 0.
    virtual ~IBSDialog() = default;
    // Slot 1.
    virtual HWND GetHwnd() = 0;
    // Slot 2: fits the window to the page; a width or height that is not positive is measured.
    virtual HRESULT FitToContent(int width, int height) = 0;
    // Slot 3: nothing in this system calls it.
    virtual bool HandleCommand(const Variant* name, const Variant* a1, const Variant* a2,
                               const Variant* a3, const Variant* a4, Variant* result);
    // Slot 4: calls page function `name`; `args` holds `count` values in invocation order
    // (element 0 is the function's last parameter). `result` may be null.
    virtual HRESULT CallScript(std::u16string_view name, const Variant* args, UINT count,
                               Variant* result);
    // Slot 5: assigns a page global.
    virtual HRESULT SetScriptVariable(std::u16string_view name, const Variant* value);
    // Slot 6: reads a page global.
    virtual HRESULT GetScriptVariable(std::u16string_view name, Variant* result);
    // Slot 7: runs script text in the page.
    virtual HRESULT ExecScript(std::u16string_view code);
    // Slot 8: constructs `new constructorName()` in the page and lets `filler` fill it.
    virtual HRESULT CreateScriptObject(std::u16string_view constructorName, DispatchPtr* object,
                                       const ScriptObjectFiller& filler);
};

// CreateBSDialog: null for a null record or one whose size is not kBSDialogInfoSize. The
// calling thread becomes the dialog's window thread.
IBSDialog* CreateBSDialog(const BSDialogInfo* record);
// DestroyBSDialog: destroys the window, removes the dialog from the open-dialog list and
// deletes the object once no asynchronous task holds it any more.
void DestroyBSDialog(IBSDialog* dialog);

}  // namespace Quarvel::UI
