// The Windows calls that report what the machine is: version, product, processor, system
// folder and WOW64, answered from the image (its registry and its architecture) with the
// records and values of the Windows calls they stand for.
#pragma once

#include <cstdint>
#include <string>

#include "common/win32_types.h"
#include "platform/kernel_handle.h"

namespace Quarvel::System {

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;
inline constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
inline constexpr BYTE VER_NT_SERVER = 3;

inline constexpr WORD VER_SUITE_SMALLBUSINESS = 0x0001;
inline constexpr WORD VER_SUITE_ENTERPRISE = 0x0002;
inline constexpr WORD VER_SUITE_BACKOFFICE = 0x0004;
inline constexpr WORD VER_SUITE_TERMINAL = 0x0010;
inline constexpr WORD VER_SUITE_DATACENTER = 0x0080;
inline constexpr WORD VER_SUITE_PERSONAL = 0x0200;
inline constexpr WORD VER_SUITE_BLADE = 0x0400;
inline constexpr WORD VER_SUITE_STORAGE_SERVER = 0x2000;
inline constexpr WORD VER_SUITE_COMPUTE_SERVER = 0x4000;
inline constexpr WORD VER_SUITE_WH_SERVER = 0x8000;

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;

inline constexpr int SM_SERVERR2 = 89;

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char16_t szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
inline constexpr DWORD kOsVersionInfoSize = 276;  // OSVERSIONINFOW, the record without the tail

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    std::uintptr_t dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

// A program without a compatibility manifest is told 6.2 (build 9200) on Windows 8.1 and
// later, as Windows does; the system's own files keep the true version. The size field must
// be 284 or 276 (then only the base fields are filled), else ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionExW(OSVERSIONINFOEXW* info);
// The native architecture.
void GetNativeSystemInfo(SYSTEM_INFO* info);
// The architecture the process sees: x86 for a WOW64 process.
void GetSystemInfo(SYSTEM_INFO* info);
// The edition's product type from the image's EditionID (PRODUCT_UNDEFINED when unknown).
BOOL GetProductInfo(DWORD major, DWORD minor, DWORD spMajor, DWORD spMinor, DWORD* type);
// SM_SERVERR2 is 0: the machine offers no Server 2003 R2. Other metrics are 0 as well.
int GetSystemMetrics(int index);
// %SystemRoot%\System32, which a WOW64 thread's file access redirects to SysWOW64.
DWORD GetSystemDirectoryW(std::u16string* path);

// The pseudo handle of the process itself.
Platform::HANDLE GetCurrentProcess();
// Only the process itself can be asked about (ERROR_INVALID_HANDLE for another handle).
BOOL IsWow64Process(Platform::HANDLE process, BOOL* wow64);

}  // namespace Quarvel::System
