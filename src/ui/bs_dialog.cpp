/*
 * Base implementations of IBSDialog's non-pure slots: HandleCommand declines every command and the
 * script calls return E_NOTIMPL, so a dialog class overrides only the slots it supports.
 */
#include "ui/bs_dialog.h"

namespace Quarvel::UI {

// False tells the caller that the command was not handled.
bool IBSDialog::HandleCommand(const Variant*, const Variant*, const Variant*, const Variant*,
                              const Variant*, Variant*) {
    return false;
}

HRESULT IBSDialog::CallScript(std::u16string_view, const Variant*, UINT, Variant*) {
    return E_NOTIMPL;
}

HRESULT IBSDialog::SetScriptVariable(std::u16string_view, const Variant*) {
    return E_NOTIMPL;
}

HRESULT IBSDialog::GetScriptVariable(std::u16string_view, Variant*) {
    return E_NOTIMPL;
}

HRESULT IBSDialog::ExecScript(std::u16string_view) {
    return E_NOTIMPL;
}

HRESULT IBSDialog::CreateScriptObject(std::u16string_view, DispatchPtr*,
                                      const ScriptObjectFiller&) {
    return E_NOTIMPL;
}

}  // namespace Quarvel::UI
