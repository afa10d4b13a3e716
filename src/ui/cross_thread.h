// The cross-thread page call: WM_USER + 1 sent to the dialog window, wParam an opcode and
// lParam a parameter block on the sending thread's stack for the length of the send.
#pragma once

#include <string_view>

#include "ui/bs_dialog.h"

namespace Quarvel::UI {

inline constexpr UINT WM_CROSS_THREAD_CALL = WM_USER + 1;

enum CrossThreadOpcode : WPARAM {
    kOpCallScript = 1,
    kOpDeliverCallback = 2,
    kOpSetScriptVariable = 3,
    kOpGetScriptVariable = 4,
    kOpExecScript = 5,
    kOpCreateScriptObject = 6,
};

struct CallScriptBlock {
    std::u16string_view name;
    const Variant* args;
    UINT count;
    Variant* result;
};

// The two-element array of InvokeScriptCallback and the callback it goes to.
struct DeliverCallbackBlock {
    Variant* args;
    IDispatch* callback;
};

struct SetScriptVariableBlock {
    std::u16string_view name;
    const Variant* value;
};

struct GetScriptVariableBlock {
    std::u16string_view name;
    Variant* result;
};

struct ExecScriptBlock {
    std::u16string_view code;
};

struct CreateScriptObjectBlock {
    std::u16string_view constructorName;
    DispatchPtr* object;
    const ScriptObjectFiller* filler;
};

}  // namespace Quarvel::UI
