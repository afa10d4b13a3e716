/*
 * Keeps each open handle's object alive in one process-wide table keyed by the object's own
 * address, which is also the HINTERNET value handed out. FindHandle returns a copy of the shared
 * pointer taken under the mutex, so a caller still holds the object if another thread removes the
 * handle meanwhile. The base object answers only the four time-out options.
 */
#include "network/internet_object.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace Quarvel::Network::detail {

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<InternetObject*, std::shared_ptr<InternetObject>> objects;
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

// Maps a time-out option to its field, or null for any other option, so SetOption and QueryOption
// share one lookup.
std::int32_t* TimeoutField(Timeouts& timeouts, DWORD option) {
    switch (option) {
        case WINHTTP_OPTION_RESOLVE_TIMEOUT:
            return &timeouts.resolve;
        case WINHTTP_OPTION_CONNECT_TIMEOUT:
            return &timeouts.connect;
        case WINHTTP_OPTION_SEND_TIMEOUT:
            return &timeouts.send;
        case WINHTTP_OPTION_RECEIVE_TIMEOUT:
            return &timeouts.receive;
        default:
            return nullptr;
    }
}

bool IsHandleSpecificOption(DWORD option) {
    return option == WINHTTP_OPTION_PROXY || option == WINHTTP_OPTION_PROXY_USERNAME ||
           option == WINHTTP_OPTION_PROXY_PASSWORD || option == WINHTTP_OPTION_SECURITY_FLAGS;
}

}  // namespace

DWORD InternetObject::SetOption(DWORD option, const void* buffer, DWORD length) {
    std::int32_t* field = TimeoutField(timeouts_, option);
    if (field == nullptr) {
        // Proxy and security-flag options are reported as belonging to another kind of handle;
        // anything else is invalid.
        return IsHandleSpecificOption(option) ? ERROR_WINHTTP_INCORRECT_HANDLE_TYPE
                                              : ERROR_WINHTTP_INVALID_OPTION;
    }
    if (buffer == nullptr || length != sizeof(DWORD)) return ERROR_INSUFFICIENT_BUFFER;
    // The DWORD's bits go into the signed field, so 0xFFFFFFFF is stored as -1, which waits
    // without limit.
    std::memcpy(field, buffer, sizeof(DWORD));
    return ERROR_SUCCESS;
}

DWORD InternetObject::QueryOption(DWORD option, void* buffer, DWORD* length) {
    std::int32_t* field = TimeoutField(timeouts_, option);
    if (field == nullptr) {
        return IsHandleSpecificOption(option) ? ERROR_WINHTTP_INCORRECT_HANDLE_TYPE
                                              : ERROR_WINHTTP_INVALID_OPTION;
    }
    if (length == nullptr) return ERROR_INVALID_PARAMETER;
    // A null buffer or short length reports the needed 4 bytes in *length, so a caller can ask for
    // the size first and call again.
    if (buffer == nullptr || *length < sizeof(DWORD)) {
        *length = sizeof(DWORD);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(buffer, field, sizeof(DWORD));
    *length = sizeof(DWORD);
    return ERROR_SUCCESS;
}

HINTERNET AddHandle(std::shared_ptr<InternetObject> object) {
    HINTERNET handle = object.get();
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<InternetObject> FindHandle(HINTERNET handle) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto found = table.objects.find(handle);
    return found == table.objects.end() ? nullptr : found->second;
}

bool RemoveHandle(HINTERNET handle) {
    std::shared_ptr<InternetObject> removed;
    HandleTable& table = Table();
    {
        std::lock_guard lock(table.mutex);
        const auto found = table.objects.find(handle);
        // False for a handle not in the table, including one already removed.
        if (found == table.objects.end()) return false;
        removed = std::move(found->second);
        table.objects.erase(found);
    }
    // The object (and the connections it holds) goes away outside the lock.
    return true;
}

}  // namespace Quarvel::Network::detail
