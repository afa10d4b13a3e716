// The WMI service of the machine, for the Security Center namespaces only: the locator, the
// namespace services, the enumerator of a query's result and its objects, with the results
// (HRESULTs, WBEM_S_FALSE at the end of a result) of their COM namesakes. Objects are owned
// through std::unique_ptr, which stands for the interface pointer's reference.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "common/win32_types.h"
#include "platform/security_center_store.h"

namespace Quarvel::Platform {

inline constexpr HRESULT RPC_E_TOO_LATE = static_cast<HRESULT>(0x80010119);
inline constexpr HRESULT WBEM_S_FALSE = 1;
inline constexpr HRESULT WBEM_E_FAILED = static_cast<HRESULT>(0x80041001);
inline constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002);
inline constexpr HRESULT WBEM_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80041008);
inline constexpr HRESULT WBEM_E_INVALID_CLASS = static_cast<HRESULT>(0x80041010);
inline constexpr HRESULT WBEM_E_INVALID_NAMESPACE = static_cast<HRESULT>(0x8004100E);
inline constexpr HRESULT WBEM_E_INVALID_QUERY = static_cast<HRESULT>(0x80041017);
inline constexpr HRESULT WBEM_E_INVALID_QUERY_TYPE = static_cast<HRESULT>(0x80041018);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr LONG WBEM_INFINITE = -1;

// CoInitializeSecurity with the process's defaults: S_OK the first time in the process,
// RPC_E_TOO_LATE afterwards (security is set once per process).
HRESULT CoInitializeSecurity();

class WbemClassObject {
  public:
    explicit WbemClassObject(std::vector<WmiProperty> properties)
        : properties_(std::move(properties)) {}
    // WBEM_E_NOT_FOUND for a property the object lacks (names compare without case).
    HRESULT Get(std::u16string_view name, WmiValue* value) const;

  private:
    std::vector<WmiProperty> properties_;
};

class WbemEnumerator {
  public:
    explicit WbemEnumerator(std::vector<WmiInstance> instances)
        : instances_(std::move(instances)) {}
    // Up to count objects into objects; WBEM_S_NO_ERROR (0) when count came, WBEM_S_FALSE when
    // fewer did (the result ended). The time-out is not needed: the result is complete.
    HRESULT Next(LONG timeout, DWORD count, std::vector<std::unique_ptr<WbemClassObject>>* objects,
                 DWORD* returned);

  private:
    std::vector<WmiInstance> instances_;
    std::size_t next_ = 0;
};

class WbemServices {
  public:
    explicit WbemServices(std::u16string nameSpace) : nameSpace_(std::move(nameSpace)) {}
    // "WQL" and "SELECT * FROM <class>" only (keywords without case); the result is the
    // class's instances at the time of the call.
    HRESULT ExecQuery(std::u16string_view language, std::u16string_view query, LONG flags,
                      std::unique_ptr<WbemEnumerator>* result);

  private:
    std::u16string nameSpace_;
};

class WbemLocator {
  public:
    // No user, password, locale, authority or context: the local machine as the caller.
    // WBEM_E_INVALID_NAMESPACE for a namespace the image's release does not have.
    HRESULT ConnectServer(std::u16string_view nameSpace, LONG flags,
                          std::unique_ptr<WbemServices>* services);
};

// CoCreateInstance(CLSID_WbemLocator, ..., IID_IWbemLocator); REGDB_E_CLASSNOTREG when the
// machine image cannot be opened.
HRESULT CreateWbemLocator(std::unique_ptr<WbemLocator>* locator);

}  // namespace Quarvel::Platform
