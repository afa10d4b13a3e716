// Named mutexes, per user and crash-safe: the name is held by a lock that the kernel
// releases when the holding process ends, however it ends.
#pragma once

#include <string_view>

#include "platform/kernel_handle.h"

namespace Quarvel::Platform {

// CreateMutexW: a handle to the named mutex. When another handle to the name is open (in
// this or another process of the same user), the handle is still returned and the last error
// is ERROR_ALREADY_EXISTS; otherwise the last error is ERROR_SUCCESS. The ownership flag is
// kept for the call's shape: the name's existence is what callers test. Null on failure,
// with the last error set.
HANDLE CreateMutexW(const void* securityAttributes, BOOL initialOwner, std::u16string_view name);

}  // namespace Quarvel::Platform
