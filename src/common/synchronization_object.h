// Owners of kernel synchronization handles, as the start-up routine and the tray use them.
#pragma once

#include <string_view>

#include "common/win32_types.h"
#include "platform/kernel_handle.h"

namespace Quarvel {

class SynchronizationObject {
public:
    SynchronizationObject() = default;
    virtual ~SynchronizationObject();
    SynchronizationObject(const SynchronizationObject&) = delete;
    SynchronizationObject& operator=(const SynchronizationObject&) = delete;

    void Close();
    void Attach(Platform::HANDLE handle);
    // Must follow the creating call directly, while the last error is still the creator's.
    HRESULT AttachCreated(Platform::HANDLE handle);
    Platform::HANDLE Handle() const { return handle_; }

private:
    Platform::HANDLE handle_ = nullptr;
};

class Mutex : public SynchronizationObject {
public:
    ~Mutex() override = default;
    // S_OK for a new name, S_FALSE when the name already existed, an error HRESULT otherwise.
    HRESULT Create(std::u16string_view name, BOOL initialOwner, const void* securityAttributes);
};

}  // namespace Quarvel
