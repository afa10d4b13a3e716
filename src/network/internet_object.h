// The objects behind WinHTTP handles and the table that turns a handle back into its object,
// so that a stale or foreign handle fails with ERROR_INVALID_HANDLE instead of being used.
#pragma once

#include <cstdint>
#include <memory>

#include "network/winhttp_types.h"

namespace Quarvel::Network::detail {

// Milliseconds; 0 or a negative value waits without limit, as WinHTTP's time-outs do.
struct Timeouts {
    std::int32_t resolve = 0;
    std::int32_t connect = 60000;
    std::int32_t send = 30000;
    std::int32_t receive = 30000;
};

class InternetObject {
  public:
    virtual ~InternetObject() = default;

    // Win32 codes. The base handles the time-outs, which every kind of handle carries and
    // hands down to the handles opened from it.
    virtual DWORD SetOption(DWORD option, const void* buffer, DWORD length);
    virtual DWORD QueryOption(DWORD option, void* buffer, DWORD* length);

    const Timeouts& GetTimeouts() const { return timeouts_; }

  protected:
    explicit InternetObject(const Timeouts& timeouts) : timeouts_(timeouts) {}

  private:
    Timeouts timeouts_;
};

HINTERNET AddHandle(std::shared_ptr<InternetObject> object);
// Null for a handle that is not open.
std::shared_ptr<InternetObject> FindHandle(HINTERNET handle);
bool RemoveHandle(HINTERNET handle);

// The object of a handle of kind T, or null with ERROR_INVALID_HANDLE (unknown handle) or
// ERROR_WINHTTP_INCORRECT_HANDLE_TYPE (another kind) in *error.
template <typename T>
std::shared_ptr<T> FindHandleOf(HINTERNET handle, DWORD* error) {
    std::shared_ptr<InternetObject> object = FindHandle(handle);
    if (!object) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(object);
    if (!typed) *error = ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
    return typed;
}

}  // namespace Quarvel::Network::detail
