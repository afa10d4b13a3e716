/*
 * Answers the Windows version, product and processor calls from the image's registry and
 * architecture. Each call reads HKEY_LOCAL_MACHINE afresh, and no state is kept between calls.
 * ReadMachineValue queries a value's size and then its bytes, and ReadMachineString keeps only
 * string-typed values. GetVersionExW parses CurrentVersion and CurrentBuildNumber with
 * LeadingNumber and adds the suite and product type from ProductOptions. FillSystemInfo serves
 * both system-info calls, which differ only in whether a WOW64 process sees the 64-bit
 * architecture.
 */
#include "system/windows_version_api.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/environment.h"
#include "platform/machine_image.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"

namespace Quarvel::System {

namespace {

using namespace Platform;

constexpr char16_t kCurrentVersionKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char16_t kProductOptionsKey[] = u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

LONG ReadMachineValue(std::u16string_view key, std::u16string_view name, DWORD* type,
                      RegistryBytes* data) {
    UniqueHKey handle;
    if (const LONG rc =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_64KEY, handle.Put());
        rc != ERROR_SUCCESS) {
        return rc;
    }
    // The first query has no buffer and only reports the byte size in size; the buffer is then
    // sized to that for the real read.
    DWORD size = 0;
    if (const LONG rc = RegQueryValueExW(handle.Get(), name, type, nullptr, &size);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    data->resize(size);
    return RegQueryValueExW(handle.Get(), name, type, data->data(), &size);
}

std::u16string ReadMachineString(std::u16string_view key, std::u16string_view name) {
    DWORD type = 0;
    RegistryBytes data;
    // A failed read and a non-string type, such as REG_DWORD, both give an empty string, which
    // callers treat as an absent value.
    if (ReadMachineValue(key, name, &type, &data) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    return DecodeRegString(data);
}

// The leading decimal number of text and what follows it.
DWORD LeadingNumber(std::u16string_view* text) {
    // Stops at the first non-digit and drops the digits it read from text: "6.3" gives 6 and
    // leaves ".3". Text with no leading digit gives 0 and stays unchanged.
    DWORD value = 0;
    std::size_t i = 0;
    while (i < text->size() && (*text)[i] >= u'0' && (*text)[i] <= u'9') {
        value = value * 10 + static_cast<DWORD>((*text)[i] - u'0');
        ++i;
    }
    text->remove_prefix(i);
    return value;
}

WORD SuiteMask() {
    static constexpr std::pair<std::u16string_view, WORD> kSuites[] = {
        {u"Small Business", VER_SUITE_SMALLBUSINESS},
        {u"Enterprise", VER_SUITE_ENTERPRISE},
        {u"BackOffice", VER_SUITE_BACKOFFICE},
        {u"Terminal Server", VER_SUITE_TERMINAL},
        {u"DataCenter", VER_SUITE_DATACENTER},
        {u"Personal", VER_SUITE_PERSONAL},
        {u"Blade", VER_SUITE_BLADE},
        {u"Storage Server", VER_SUITE_STORAGE_SERVER},
        {u"Compute Server", VER_SUITE_COMPUTE_SERVER},
        {u"WH Server", VER_SUITE_WH_SERVER},
    };
    DWORD type = 0;
    RegistryBytes data;
    // A missing ProductSuite value, or one that is not REG_MULTI_SZ, gives an empty mask.
    if (ReadMachineValue(kProductOptionsKey, u"ProductSuite", &type, &data) != ERROR_SUCCESS ||
        type != REG_MULTI_SZ) {
        return 0;
    }
    WORD mask = 0;
    // Names match case-insensitively and their bits accumulate: the list "Terminal Server",
    // "Enterprise" gives VER_SUITE_TERMINAL | VER_SUITE_ENTERPRISE. Unknown names add nothing.
    for (const std::u16string& name : DecodeRegMultiString(data)) {
        for (const auto& [suite, bit] : kSuites) {
            if (EqualsNoCase(name, suite)) mask |= bit;
        }
    }
    return mask;
}

BYTE ProductType() {
    const std::u16string type = ReadMachineString(kProductOptionsKey, u"ProductType");
    // Any other value counts as a workstation, including the empty string from a failed read.
    if (EqualsNoCase(type, u"LanmanNT")) return VER_NT_DOMAIN_CONTROLLER;
    if (EqualsNoCase(type, u"ServerNT")) return VER_NT_SERVER;
    return VER_NT_WORKSTATION;
}

void FillSystemInfo(SYSTEM_INFO* info, bool native) {
    std::memset(info, 0, sizeof *info);
    const MachineImage* image = TryCurrentMachine();
    const bool x64 = image && image->Arch() == Architecture::X64;
    // Without a machine image the processor is x86. With native set, an x64 image is reported even
    // to a WOW64 process; without it, a WOW64 process is told x86.
    const bool amd64 = x64 && (native || !ProcessRunsUnderWow64());
    info->wProcessorArchitecture =
        amd64 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL;
    // These fields are fixed values, not read from the machine; the address-range fields stay zero
    // from the memset.
    info->dwPageSize = 4096;
    info->dwNumberOfProcessors = 2;
    info->dwActiveProcessorMask = 3;
    info->dwProcessorType = amd64 ? 8664 : 586;
    info->dwAllocationGranularity = 0x10000;
    info->wProcessorLevel = 6;
}

}  // namespace

BOOL GetVersionExW(OSVERSIONINFOEXW* info) {
    if (!info || (info->dwOSVersionInfoSize != sizeof *info &&
                  info->dwOSVersionInfoSize != kOsVersionInfoSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const std::u16string versionText = ReadMachineString(kCurrentVersionKey, u"CurrentVersion");
    std::u16string_view version = versionText;
    const DWORD major = LeadingNumber(&version);
    // A CurrentVersion with no dot after the major number is reported as ERROR_FILE_NOT_FOUND, and
    // so is the empty string from a failed read.
    if (version.empty() || version[0] != u'.') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    version.remove_prefix(1);
    const DWORD minor = LeadingNumber(&version);
    const std::u16string build = ReadMachineString(kCurrentVersionKey, u"CurrentBuildNumber");
    std::u16string_view buildText = build;
    // Example: "6.3" or "10.0" sets toldEight, so the answer is 6.2 build 9200; "6.1" keeps 6.1
    // and the build read from CurrentBuildNumber.
    const bool toldEight = major > 6 || (major == 6 && minor > 2);
    const std::u16string csd = ReadMachineString(kCurrentVersionKey, u"CSDVersion");

    // All registry reads finish before the record is cleared. The memset covers only the caller's
    // declared size, so the tail of a base record is never touched, and the size field is restored
    // afterwards.
    const DWORD size = info->dwOSVersionInfoSize;
    std::memset(info, 0, size);
    info->dwOSVersionInfoSize = size;
    info->dwMajorVersion = toldEight ? 6 : major;
    info->dwMinorVersion = toldEight ? 2 : minor;
    info->dwBuildNumber = toldEight ? 9200 : LeadingNumber(&buildText);
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    // At most 127 characters are copied, so the zeroed last element of the 128-character field
    // stays a terminator.
    const std::size_t chars = std::min<std::size_t>(csd.size(), 127);
    std::copy_n(csd.begin(), chars, info->szCSDVersion);
    if (size == sizeof *info) {
        constexpr std::u16string_view kServicePack = u"Service Pack ";
        // rfind at position 0 is a prefix test: "Service Pack 2" gives wServicePackMajor 2, and
        // any other CSDVersion leaves it 0.
        if (csd.rfind(kServicePack, 0) == 0) {
            std::u16string_view number = std::u16string_view(csd).substr(kServicePack.size());
            info->wServicePackMajor = static_cast<WORD>(LeadingNumber(&number));
        }
        info->wSuiteMask = SuiteMask();
        info->wProductType = ProductType();
    }
    return TRUE;
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
    if (info) FillSystemInfo(info, true);
}

void GetSystemInfo(SYSTEM_INFO* info) {
    if (info) FillSystemInfo(info, false);
}

// The version arguments are ignored; only the EditionID string decides the answer.
BOOL GetProductInfo(DWORD, DWORD, DWORD, DWORD, DWORD* type) {
    static constexpr std::pair<std::u16string_view, DWORD> kEditions[] = {
        {u"Ultimate", 0x01},         {u"HomeBasic", 0x02},        {u"HomePremium", 0x03},
        {u"Enterprise", 0x04},       {u"HomeBasicN", 0x05},       {u"Business", 0x06},
        {u"ServerStandard", 0x07},   {u"ServerDatacenter", 0x08}, {u"SmallBusinessServer", 0x09},
        {u"ServerEnterprise", 0x0A}, {u"Starter", 0x0B},          {u"EnterpriseN", 0x1B},
        {u"Professional", 0x30},     {u"ProfessionalN", 0x31},    {u"Core", 0x65},
    };
    if (!type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *type = 0;
    const std::u16string edition = ReadMachineString(kCurrentVersionKey, u"EditionID");
    // Matching is case-insensitive; an EditionID that is not in the table, or a failed read,
    // leaves *type at 0.
    for (const auto& [name, value] : kEditions) {
        if (EqualsNoCase(edition, name)) *type = value;
    }
    return TRUE;
}

int GetSystemMetrics(int) {
    return 0;
}

DWORD GetSystemDirectoryW(std::u16string* path) {
    // Returns the path length in characters, or 0 for a null path or a failed lookup.
    if (!path || !SHGetSpecialFolderPathW(path, CSIDL_SYSTEM, FALSE)) return 0;
    return static_cast<DWORD>(path->size());
}

HANDLE GetCurrentProcess() {
    return INVALID_HANDLE_VALUE;
}

BOOL IsWow64Process(HANDLE process, BOOL* wow64) {
    if (process != GetCurrentProcess() || !wow64) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *wow64 = ProcessRunsUnderWow64() ? TRUE : FALSE;
    return TRUE;
}

}  // namespace Quarvel::System
