/*
 * Clears the out object and fails every id with REGDB_E_CLASSNOTREG, or with E_POINTER for a null
 * out pointer.
 */
#include "ui/com_object.h"

namespace Quarvel::UI {

HRESULT CreateComObject(std::u16string_view, DispatchPtr* object) {
    if (object == nullptr) return E_POINTER;
    object->reset();
    return REGDB_E_CLASSNOTREG;
}

}  // namespace Quarvel::UI
