// The running program's own resources, read once from its program file (/proc/self/exe) as the
// module handle of the program would give them on Windows.
#pragma once

#include "ui/resource_module.h"

namespace Quarvel::UI {

// Empty (not loaded) when the program file carries no resources.
const ResourceModule& OwnResources();

}  // namespace Quarvel::UI
