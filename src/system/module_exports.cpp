/*
 * Stands in for module loading on the Windows side. A few known DLL names map to the addresses of
 * static ModuleTag objects, which serve as module handles. GetProcAddress looks names up in a
 * fixed table of functions implemented in this program. Whether a function is offered depends on
 * the current machine image's Windows release and architecture, so probing code sees presence or
 * absence by release. Schannel is obtainable only through LoadLibraryW, and only when its file
 * exists.
 */
#include "system/module_exports.h"

#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/environment.h"
#include "platform/file_api.h"
#include "platform/machine_image.h"
#include "platform/registry_api.h"
#include "platform/url_cache.h"
#include "system/schannel_exports.h"
#include "system/windows_version_api.h"

namespace Quarvel::System {

// Its address is the module handle; the name serves only for matching.
struct ModuleTag {
    std::u16string_view name;
};

namespace {

using Platform::Architecture;
using Platform::WindowsRelease;

constexpr ModuleTag kKernel32{u"kernel32"};
constexpr ModuleTag kAdvapi32{u"advapi32"};
constexpr ModuleTag kWininet{u"wininet"};
constexpr ModuleTag kSchannel{u"schannel"};

// Always: every release. Xp64: every release except 32-bit XP. Vista: every release except XP.
enum class Since { Always, Xp64, Vista };

struct Export {
    HMODULE module;
    std::string_view name;
    FARPROC address;
    Since since;
};

template <typename F>
FARPROC Address(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

bool Available(Since since) {
    if (since == Since::Always) return true;
    const Platform::MachineImage* image = Platform::TryCurrentMachine();
    // Without a current machine image, only Always functions are offered.
    if (!image) return false;
    if (image->Windows() != WindowsRelease::XP) return true;
    return since == Since::Xp64 && image->Arch() == Architecture::X64;
}

std::u16string_view BaseName(std::u16string_view name) {
    // Names are matched without a trailing ".dll", ignoring case; example: "KERNEL32.DLL" becomes
    // "KERNEL32". A name of just four characters keeps its suffix.
    if (name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), u".dll")) {
        name.remove_suffix(4);
    }
    return name;
}

bool SchannelFilePresent() {
    std::u16string path;
    Platform::ExpandEnvironmentStringsW(u"%SystemRoot%\\System32\\Schannel.dll", &path, 32768);
    return Platform::PathFileExistsW(path);
}

}  // namespace

HMODULE GetModuleHandleW(std::u16string_view name) {
    const std::u16string_view base = BaseName(name);
    // schannel is not in this list, so its handle comes only from LoadLibraryW.
    for (const ModuleTag* module : {&kKernel32, &kAdvapi32, &kWininet}) {
        if (EqualsNoCase(base, module->name)) return module;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE LoadLibraryW(std::u16string_view name) {
    if (EqualsNoCase(BaseName(name), kSchannel.name)) {
        if (SchannelFilePresent()) return &kSchannel;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return GetModuleHandleW(name);
}

// Each known handle frees successfully and nothing is counted, so repeated calls keep succeeding.
BOOL FreeLibrary(HMODULE module) {
    for (const ModuleTag* known : {&kKernel32, &kAdvapi32, &kWininet, &kSchannel}) {
        if (module == known) return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

FARPROC GetProcAddress(HMODULE module, std::string_view name) {
    static const Export kExports[] = {
        {&kKernel32, "IsWow64Process", Address(&IsWow64Process), Since::Always},
        {&kKernel32, "GetNativeSystemInfo", Address(&GetNativeSystemInfo), Since::Always},
        {&kKernel32, "Wow64DisableWow64FsRedirection",
         Address(&Platform::Wow64DisableWow64FsRedirection), Since::Xp64},
        {&kKernel32, "Wow64RevertWow64FsRedirection",
         Address(&Platform::Wow64RevertWow64FsRedirection), Since::Xp64},
        {&kKernel32, "GetProductInfo", Address(&GetProductInfo), Since::Vista},
        {&kAdvapi32, "RegDeleteKeyExW", Address(&Platform::RegDeleteKeyExW), Since::Xp64},
        {&kWininet, "IncrementUrlCacheHeaderData", Address(&Platform::IncrementUrlCacheHeaderData),
         Since::Always},
        {&kSchannel, "SslEmptyCacheW", Address(&SslEmptyCacheW), Since::Always},
    };
    for (const Export& e : kExports) {
        // A function is found only under its own module's handle, by exact case-sensitive name,
        // and only while its release condition holds.
        if (e.module == module && e.name == name && Available(e.since)) return e.address;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

}  // namespace Quarvel::System
