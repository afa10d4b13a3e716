// CreateComObject: the COM object behind the page's getCom.
#pragma once

#include <string_view>

#include "ui/dispatch.h"

namespace Quarvel::UI {

// A text that starts with "{" is a class id, anything else a programmatic id. This machine
// registers no COM classes, so every id gives REGDB_E_CLASSNOTREG and a null object; a null
// `object` gives E_POINTER.
HRESULT CreateComObject(std::u16string_view id, DispatchPtr* object);

}  // namespace Quarvel::UI
