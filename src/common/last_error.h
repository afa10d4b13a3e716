// The calling thread's last Win32 error, as GetLastError/SetLastError keep it.
#pragma once

#include "common/win32_types.h"

namespace Quarvel {

DWORD GetLastError();
void SetLastError(DWORD error);

// Maps an errno value to the Win32 code that the matching Windows call reports.
DWORD Win32ErrorFromErrno(int err);

}  // namespace Quarvel
