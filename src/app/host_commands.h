// The host command table and the command callback that the page's calls reach.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ui/bs_dialog.h"
#include "ui/variant.h"

namespace Quarvel {

// Page command name → command number; names compare exactly. No command has number 15.
const std::map<std::u16string, std::int32_t>& CommandTable();

// HandleHostCommand: the number is the name itself when it is VT_I4, the table's number for a
// known VT_BSTR name, else -1; the number's handler runs (numbers without one do nothing).
UI::Variant HandleHostCommand(UI::IBSDialog* dialog, const UI::Variant* name, const UI::Variant* a1,
                              const UI::Variant* a2, const UI::Variant* a3, const UI::Variant* a4);

}  // namespace Quarvel
