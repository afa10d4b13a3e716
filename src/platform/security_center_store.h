// The Security Center products of the machine: WMI instances of the classes AntiVirusProduct
// and FirewallProduct, kept per namespace in the image database. root\SecurityCenter2 (Vista
// and later) describes a product by productState; root\SecurityCenter (the only one on XP)
// by its old properties (onAccessScanningEnabled, productUptoDate, enabled, CompanyName ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::Platform {

// The VARIANT types a WMI property comes back as.
using VARTYPE = std::uint16_t;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_UI8 = 21;
inline constexpr VARTYPE VT_INT = 22;
using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// One property value: integers (and VT_BOOL) in bits, VT_BSTR in text.
struct WmiValue {
    VARTYPE vt = VT_EMPTY;
    std::int64_t bits = 0;
    std::u16string text;

    static WmiValue Text(std::u16string text) { return {VT_BSTR, 0, std::move(text)}; }
    static WmiValue Int32(std::int32_t value) { return {VT_I4, value, {}}; }
    static WmiValue Bool(bool value) { return {VT_BOOL, value ? VARIANT_TRUE : VARIANT_FALSE, {}}; }
};

struct WmiProperty {
    std::u16string name;
    WmiValue value;
};

struct WmiInstance {
    std::int64_t id = 0;
    std::u16string nameSpace;  // "root\SecurityCenter2"
    std::u16string className;  // "AntiVirusProduct"
    std::vector<WmiProperty> properties;
};

inline constexpr char16_t kSecurityCenter2Namespace[] = u"root\\SecurityCenter2";
inline constexpr char16_t kSecurityCenterNamespace[] = u"root\\SecurityCenter";
inline constexpr char16_t kAntiVirusProductClass[] = u"AntiVirusProduct";
inline constexpr char16_t kFirewallProductClass[] = u"FirewallProduct";

// Whether the image's Windows release has the namespace (any case) and the class in it.
bool SecurityCenterHasNamespace(std::u16string_view nameSpace);
bool SecurityCenterHasClass(std::u16string_view className);

// Win32 codes: ERROR_PATH_NOT_FOUND for a namespace the release lacks, ERROR_INVALID_PARAMETER
// for another class, a registry read/write error when the database fails.
DWORD AddSecurityCenterInstance(const WmiInstance& instance);
// In the order they were added; an empty namespace or class matches all.
DWORD ListSecurityCenterInstances(std::u16string_view nameSpace, std::u16string_view className,
                                  std::vector<WmiInstance>* instances);
DWORD ClearSecurityCenterInstances();

}  // namespace Quarvel::Platform
