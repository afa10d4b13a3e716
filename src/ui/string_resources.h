// The program's string table (language 2052).
#pragma once

#include <string>

#include "ui/com_types.h"

namespace Quarvel::UI {

// LoadString: the text of resource `id`, empty when the table has none.
std::u16string LoadStringResource(UINT id);

}  // namespace Quarvel::UI
