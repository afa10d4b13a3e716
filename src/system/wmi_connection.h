// The WMI client of the Security Center probes: one connection (locator, namespace services,
// result enumerator) and the typed reads of one result object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/win32_types.h"
#include "platform/wmi_service.h"

namespace Quarvel::System::Security {

// One WMI object handed to the callback of WmiConnection::ForEach.
class CEasyWMIObject {
  public:
    explicit CEasyWMIObject(const Platform::WbemClassObject& object) : object_(object) {}

    // The text of a VT_BSTR property, else empty.
    std::u16string GetString(std::u16string_view name) const;
    // Any integer type, sign- or zero-extended; 0 when the read fails. Another type shows the
    // "Error type" box and reads as 0.
    std::int64_t GetInteger(std::u16string_view name) const;
    // True for a VT_BOOL holding VARIANT_TRUE.
    bool GetBool(std::u16string_view name) const;

  private:
    const Platform::WbemClassObject& object_;
};

class WmiConnection {
  public:
    // CoInitializeSecurity (RPC_E_TOO_LATE accepted), then the locator.
    HRESULT Initialize();
    HRESULT ConnectNamespace(std::u16string_view nameSpace);
    // "SELECT * FROM <className>".
    HRESULT ExecQuery(std::u16string_view className);
    // Hands every object of the result to callback. 0 when at least one came and the last
    // Next did not fail; otherwise the last Next result (WBEM_S_FALSE for an empty result).
    HRESULT ForEach(const std::function<void(const CEasyWMIObject&)>& callback);

  private:
    std::unique_ptr<Platform::WbemLocator> locator_;
    std::unique_ptr<Platform::WbemServices> services_;
    std::unique_ptr<Platform::WbemEnumerator> enumerator_;
};

}  // namespace Quarvel::System::Security
