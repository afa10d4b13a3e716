/*
 * Implements the WMI client: WmiConnection holds the locator, the namespace services and the query
 * enumerator, and CEasyWMIObject reads typed properties from one result object. Calls must run in
 * the order Initialize, ConnectNamespace, ExecQuery, ForEach. Each step resets its own pointer
 * before recreating it, so a failure leaves that pointer empty and the next step returns
 * E_POINTER.
 */
#include "system/wmi_connection.h"

#include <vector>

#include "platform/message_box.h"

namespace Quarvel::System::Security {

using namespace Platform;

std::u16string CEasyWMIObject::GetString(std::u16string_view name) const {
    WmiValue value;
    // A failed read and a property of any other type both give an empty string.
    if (Failed(object_.Get(name, &value)) || value.vt != VT_BSTR) return {};
    return value.text;
}

std::int64_t CEasyWMIObject::GetInteger(std::u16string_view name) const {
    WmiValue value;
    if (Failed(object_.Get(name, &value))) return 0;
    switch (value.vt) {
        case VT_I1:
            // Narrowing to the declared width and then widening sign-extends signed types and
            // zero-extends unsigned ones: bits 0xFFFF read as -1 for VT_I2 but as 65535 for
            // VT_UI2.
            return static_cast<std::int8_t>(value.bits);
        case VT_I2:
            return static_cast<std::int16_t>(value.bits);
        case VT_I4:
        case VT_INT:
            return static_cast<std::int32_t>(value.bits);
        case VT_UI1:
            return static_cast<std::uint8_t>(value.bits);
        case VT_UI2:
            return static_cast<std::uint16_t>(value.bits);
        case VT_UI4:
            return static_cast<std::uint32_t>(value.bits);
        case VT_I8:
        case VT_UI8:
            return value.bits;
        default:
            MessageBoxW(nullptr, u"Undesired type found", u"Error type", MB_OK);
            return 0;
    }
}

bool CEasyWMIObject::GetBool(std::u16string_view name) const {
    WmiValue value;
    return Succeeded(object_.Get(name, &value)) && value.vt == VT_BOOL &&
           value.bits == VARIANT_TRUE;
}

HRESULT WmiConnection::Initialize() {
    const HRESULT hr = CoInitializeSecurity();
    // RPC_E_TOO_LATE means process security was already set; the connection continues with that
    // setting.
    if (Failed(hr) && hr != RPC_E_TOO_LATE) return hr;
    locator_.reset();
    return CreateWbemLocator(&locator_);
}

HRESULT WmiConnection::ConnectNamespace(std::u16string_view nameSpace) {
    if (!locator_) return E_POINTER;
    services_.reset();
    return locator_->ConnectServer(nameSpace, 0, &services_);
}

HRESULT WmiConnection::ExecQuery(std::u16string_view className) {
    if (!services_) return E_POINTER;
    enumerator_.reset();
    const std::u16string query = u"SELECT * FROM " + std::u16string(className);
    return services_->ExecQuery(u"WQL", query, 0, &enumerator_);
}

HRESULT WmiConnection::ForEach(const std::function<void(const CEasyWMIObject&)>& callback) {
    if (!enumerator_) return E_POINTER;
    bool delivered = false;
    HRESULT hr = S_OK;
    for (;;) {
        // The vector and its object are destroyed at the end of each pass, so the callback must
        // not keep the CEasyWMIObject it is given after it returns.
        std::vector<std::unique_ptr<WbemClassObject>> objects;
        DWORD returned = 0;
        hr = enumerator_->Next(WBEM_INFINITE, 1, &objects, &returned);
        if (Failed(hr) || returned == 0) break;
        callback(CEasyWMIObject(*objects.front()));
        delivered = true;
    }
    return delivered && !Failed(hr) ? S_OK : hr;
}

}  // namespace Quarvel::System::Security
