// The share modes of open files across processes. Every handle takes open-file-description
// locks (F_OFD_SETLK) on marker bytes far past any file data: one per access it has and one
// per kind of sharing it refuses. The kernel drops them when the handle closes or its process
// ends, however it ends. A process that locks the whole file (a running program, a loaded
// module) thereby refuses writing and deleting to everyone else.
#pragma once

#include <string>

#include "common/win32_types.h"
#include "platform/unique_fd.h"

namespace Quarvel::Platform {

// Checks the new handle's access and sharing against the handles open on the file and
// records its own in *lock. ERROR_SUCCESS or ERROR_SHARING_VIOLATION. The check and the
// taking are two steps, so two opens racing in the same instant may both pass.
DWORD AcquireShareLock(const std::string& linuxPath, bool read, bool write, DWORD shareMode,
                       UniqueFd* lock);

// Whether a handle that does not share deleting, or a program, holds the file.
bool FileDeleteRefused(const std::string& linuxPath);

}  // namespace Quarvel::Platform
