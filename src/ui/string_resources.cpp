/*
 * Reads each string resource through the program's own resource set.
 */
#include "ui/string_resources.h"

#include "ui/own_resources.h"

namespace Quarvel::UI {

std::u16string LoadStringResource(UINT id) {
    return OwnResources().LoadString(id);
}

}  // namespace Quarvel::UI
