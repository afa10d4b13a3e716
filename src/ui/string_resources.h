// The program's string table (language 2052), kept with its other resources in the program file.
#pragma once

#include <string>

#include "ui/com_types.h"

namespace Quarvel::UI {

// LoadString: the text of resource `id`, empty when the program has none.
std::u16string LoadStringResource(UINT id);

}  // namespace Quarvel::UI
