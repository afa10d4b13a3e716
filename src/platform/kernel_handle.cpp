/*
 * Closes a kernel handle by deleting the object behind it, so the virtual destructor of
 * KernelObject runs the derived object's cleanup.
 */
#include "platform/kernel_handle.h"

#include "common/last_error.h"

namespace Quarvel::Platform {

BOOL CloseHandle(HANDLE handle) {
    if (!IsValidHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete handle;
    return TRUE;
}

}  // namespace Quarvel::Platform
