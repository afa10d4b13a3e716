/*
 * Owns one handle and closes it on Close, on Attach or on destruction. Creation functions pass
 * their raw handle to AttachCreated, which turns the handle and the last error into an HRESULT.
 */
#include "common/synchronization_object.h"

#include "common/last_error.h"
#include "platform/named_mutex.h"

namespace Quarvel {

SynchronizationObject::~SynchronizationObject() { Close(); }

void SynchronizationObject::Close() {
    if (handle_ != nullptr) {
        Platform::CloseHandle(handle_);
        handle_ = nullptr;
    }
}

void SynchronizationObject::Attach(Platform::HANDLE handle) {
    Close();
    handle_ = handle;
}

HRESULT SynchronizationObject::AttachCreated(Platform::HANDLE handle) {
    // The error is read before Attach, because Attach's Close may call CloseHandle and change it.
    const DWORD lastError = GetLastError();
    if (handle == nullptr) {
        return lastError == ERROR_INVALID_HANDLE ? E_INVALIDARG : HResultFromWin32(lastError);
    }
    Attach(handle);
    // A handle to an object that already existed is still kept; S_FALSE reports that case.
    return lastError == ERROR_ALREADY_EXISTS ? S_FALSE : S_OK;
}

HRESULT Mutex::Create(std::u16string_view name, BOOL initialOwner, const void* securityAttributes) {
    return AttachCreated(Platform::CreateMutexW(securityAttributes, initialOwner, name));
}

}  // namespace Quarvel
