// Kernel handles of the machine: files, mutexes and other objects the Windows calls
// hand out as HANDLE, closed with CloseHandle and owned by UniqueHandle.
#pragma once

#include <utility>

#include "common/win32_types.h"

namespace Quarvel::Platform {

// Every object behind a HANDLE derives from this; CloseHandle deletes it.
class KernelObject {
public:
    virtual ~KernelObject() = default;
};

using HANDLE = KernelObject*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(-1);

// Closes and frees the object. FALSE with ERROR_INVALID_HANDLE for a null or invalid handle.
BOOL CloseHandle(HANDLE handle);

inline bool IsValidHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// Owns one handle; closes it on destruction.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : handle_(h) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    HANDLE Get() const { return handle_; }
    bool Valid() const { return IsValidHandle(handle_); }
    HANDLE Release() { return std::exchange(handle_, nullptr); }
    void Reset(HANDLE h = nullptr) {
        if (IsValidHandle(handle_)) CloseHandle(handle_);
        handle_ = h;
    }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace Quarvel::Platform
