// The file operations Windows defers to its next start: pairs of paths in the REG_MULTI_SZ
// value PendingFileRenameOperations of HKLM\SYSTEM\CurrentControlSet\Control\Session Manager,
// "\??\C:\from" then "\??\C:\to" (with a leading "!" when the target is replaced) or an empty
// string for a delete.
#pragma once

#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::Platform {

// Appends one operation (an empty target deletes). Reads and writes the value in one
// transaction, so that operations queued by several processes at once all stay.
BOOL QueuePendingFileRename(std::u16string_view from, std::u16string_view to, bool replace);

}  // namespace Quarvel::Platform
