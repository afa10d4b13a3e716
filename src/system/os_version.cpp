/*
 * Builds the display text for the running Windows and answers whether it is Vista or later.
 * GetVersionExW supplies the platform, product type, suite mask and service-pack text, while the
 * major, minor and build numbers in the text come from kernel32.dll's product version in its
 * version resource. The processor architecture is taken from GetNativeSystemInfo when LoadProc
 * finds it, and from GetSystemInfo otherwise. The helpers turn these values into a family name, an
 * edition suffix and a bitness suffix, which GetOsVersionString joins in a fixed order.
 */
#include "system/os_version.h"

#include <cstdio>

#include "common/text_convert.h"
#include "platform/file_api.h"
#include "system/file_version_api.h"
#include "system/windows_version_api.h"
#include "system/wow64.h"

namespace Quarvel::System {

namespace {

// Only major version 6 reaches this; the workstation flag picks the client or the server name. An
// unknown minor gives empty text, so the result keeps just the prefix and the later parts.
std::u16string VistaFamily(DWORD minor, bool workstation) {
    switch (minor) {
        case 0:
            return workstation ? u"Windows Vista" : u"Windows Server 2008";
        case 1:
            return workstation ? u"Windows 7" : u"Windows Server 2008 R2";
        case 2:
            return workstation ? u"Windows 8" : u"Windows Server 2012";
        case 3:
            return workstation ? u"Windows 8.1" : u"Windows Server 2012 R2";
        default:
            return {};
    }
}

// Maps a GetProductInfo type to a suffix that starts with a space. Types 4 and 10 share a suffix,
// and any unlisted type adds nothing.
std::u16string_view EditionOf(DWORD productType) {
    switch (productType) {
        case 1:
            return u" 旗舰版";
        case 2:
            return u" 家庭普通版";
        case 3:
            return u" 家庭高级版";
        case 4:
        case 10:
            return u" 企业版";
        case 6:
            return u" 商用版";
        case 7:
            return u" Standard Edition";
        case 8:
            return u" 数据中心版";
        case 9:
            return u" Small Business Server";
        case 11:
            return u" 初级版";
        case 12:
            return u" Datacenter Edition (core installation)";
        case 13:
            return u" Standard Edition (core installation)";
        case 14:
            return u" Enterprise Edition (core installation)";
        case 15:
            return u" Enterprise Edition for Itanium-based Systems";
        case 17:
            return u" Web Server Edition";
        case 18:
            return u" Cluster Server Edition";
        case 25:
            return u" Small Business Server Premium Edition";
        case 48:
            return u" 专业版";
        default:
            return {};
    }
}

// The tests run in a fixed order: the R2 metric first, then the storage and home-server suite
// bits, then a workstation on AMD64. A workstation returns before any edition is added. For
// example, a server on AMD64 with the Enterprise bit but not Datacenter gives "Windows Server 2003
// Enterprise x64 Edition".
std::u16string Windows2003Family(const OSVERSIONINFOEXW& info, WORD arch) {
    const WORD suite = info.wSuiteMask;
    const bool workstation = info.wProductType == VER_NT_WORKSTATION;
    std::u16string text;
    if (GetSystemMetrics(SM_SERVERR2) != 0) {
        text = u"Windows Server 2003 R2";
    } else if (suite & VER_SUITE_STORAGE_SERVER) {
        text = u"Windows Storage Server 2003";
    } else if (suite & VER_SUITE_WH_SERVER) {
        text = u"Windows Home Server";
    } else if (workstation && arch == PROCESSOR_ARCHITECTURE_AMD64) {
        text = u"Windows XP Professional x64 Edition";
    } else {
        text = u"Windows Server 2003";
    }
    if (workstation) return text;
    // In each architecture branch Datacenter is tested before Enterprise, so a mask with both bits
    // reads as Datacenter. On IA64, a mask with neither bit adds no suffix.
    if (arch == PROCESSOR_ARCHITECTURE_IA64) {
        if (suite & VER_SUITE_DATACENTER) {
            text += u" Datacenter Edition for Itanium-based Systems";
        } else if (suite & VER_SUITE_ENTERPRISE) {
            text += u" Enterprise Edition for Itanium-based Systems";
        }
    } else if (arch == PROCESSOR_ARCHITECTURE_AMD64) {
        if (suite & VER_SUITE_DATACENTER) {
            text += u" Datacenter x64 Edition";
        } else if (suite & VER_SUITE_ENTERPRISE) {
            text += u" Enterprise x64 Edition";
        } else {
            text += u" Standard x64 Edition";
        }
    } else if (suite & VER_SUITE_COMPUTE_SERVER) {
        text += u" Compute Cluster Edition";
    } else if (suite & VER_SUITE_DATACENTER) {
        text += u" Datacenter Edition";
    } else if (suite & VER_SUITE_ENTERPRISE) {
        text += u" Enterprise Edition";
    } else if (suite & VER_SUITE_BLADE) {
        text += u" Web Edition";
    } else {
        text += u" Standard Edition";
    }
    return text;
}

// Minor 0 depends on the product type and the suite bits, minor 1 depends only on the personal
// suite bit, and minor 2 goes to the 2003 family. Any other minor gives empty text.
std::u16string Windows5Family(const OSVERSIONINFOEXW& info, DWORD minor, WORD arch) {
    const bool workstation = info.wProductType == VER_NT_WORKSTATION;
    switch (minor) {
        case 0:
            if (workstation) return u"Windows 2000 专业版";
            if (info.wSuiteMask & VER_SUITE_DATACENTER) return u"Windows 2000 数据中心版";
            if (info.wSuiteMask & VER_SUITE_ENTERPRISE) return u"Windows 2000 高级服务器版";
            return u"Windows 2000 服务器版";
        case 1:
            return info.wSuiteMask & VER_SUITE_PERSONAL ? u"Windows XP  家庭版"
                                                        : u"Windows XP  专业版";
        case 2:
            return Windows2003Family(info, arch);
        default:
            return {};
    }
}

// Each search resumes after the inserted text, so text that contains `from` is never scanned
// again. For example, " Service Pack 3" becomes " SP3".
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    for (std::size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// GetNativeSystemInfo reports the machine's architecture even to a 32-bit process under WOW64.
// GetSystemInfo is used only when the lookup returns null.
WORD ProcessorArchitecture() {
    using NativeInfoFn = void (*)(SYSTEM_INFO*);
    // Zero-initialised, so a field that the call does not set reads as 0.
    SYSTEM_INFO info{};
    if (const auto native =
            reinterpret_cast<NativeInfoFn>(LoadProc(u"kernel32", "GetNativeSystemInfo"))) {
        native(&info);
    } else {
        GetSystemInfo(&info);
    }
    return info.wProcessorArchitecture;
}

}  // namespace

std::u16string GetOsVersionString() {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return u"Error";

    // GetSystemDirectoryW fills the string with the system folder, and the file name is appended
    // to it.
    std::u16string kernel32;
    GetSystemDirectoryW(&kernel32);
    Platform::PathAppendW(kernel32, u"kernel32.dll");
    VS_FIXEDFILEINFO fixed{};
    if (!GetFileVersion(kernel32, &fixed)) return u"Error";
    // The high word of the MS field is the major version and its low word is the minor. The high
    // word of the LS field is the build. For example, MS 0x00060001 gives 6.1, and an LS with high
    // word 0x1DB1 gives build 7601.
    const DWORD major = fixed.dwProductVersionMS >> 16;
    const DWORD minor = fixed.dwProductVersionMS & 0xFFFF;
    const DWORD build = fixed.dwProductVersionLS >> 16;
    const WORD arch = ProcessorArchitecture();

    // This check runs only after both version reads have succeeded. Any non-NT platform, or a
    // major version of 4 or less, gets the fixed unknown text.
    if (info.dwPlatformId != VER_PLATFORM_WIN32_NT || major <= 4) return u"未知版本的Windows";

    std::u16string text = u"Microsoft ";
    if (major == 6) {
        text += VistaFamily(minor, info.wProductType == VER_NT_WORKSTATION);
        using ProductInfoFn = BOOL (*)(DWORD, DWORD, DWORD, DWORD, DWORD*);
        if (const auto productInfo =
                reinterpret_cast<ProductInfoFn>(LoadProc(u"kernel32", "GetProductInfo"))) {
            DWORD type = 0;
            if (productInfo(major, minor, 0, 0, &type)) text += EditionOf(type);
        }
    } else if (major == 5) {
        text += Windows5Family(info, minor, arch);
    }
    // An empty service-pack string adds nothing. Otherwise the whole text, family included, is
    // rewritten with the SP short form.
    if (info.szCSDVersion[0] != 0) {
        text += u" ";
        text += info.szCSDVersion;
        ReplaceAll(text, u"Service Pack ", u"SP");
    }
    char buildText[80];
    // The build is at most 0xFFFF, so it always fits the 80-byte buffer as a signed int.
    std::snprintf(buildText, sizeof buildText, " (build %d)", static_cast<int>(build));
    text += Utf8ToUtf16(buildText);
    // The bitness suffix is added only for major 6 and later, and only for AMD64 or x86. Any other
    // architecture adds nothing.
    if (major >= 6) {
        if (arch == PROCESSOR_ARCHITECTURE_AMD64) text += u" 64位";
        if (arch == PROCESSOR_ARCHITECTURE_INTEL) text += u" 32位";
    }
    return text;
}

// Unlike GetOsVersionString, this uses GetVersionExW's own numbers and not kernel32.dll's. If the
// call fails, it returns false and writes no output.
bool IsVistaOrLater(DWORD* major, DWORD* minor, DWORD* build) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return false;
    if (major) *major = info.dwMajorVersion;
    if (minor) *minor = info.dwMinorVersion;
    if (build) *build = info.dwBuildNumber;
    return info.dwMajorVersion > 5;
}

}  // namespace Quarvel::System
