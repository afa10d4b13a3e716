/*
 * Detects WOW64 and switches file-system redirection off and on by looking up kernel32 exports at
 * run time. The disable call stores the old redirection value in one process-wide atomic, and the
 * revert call hands that value back, so a revert undoes the latest disable. Both calls return
 * FALSE outside WOW64.
 */
#include "system/wow64.h"

#include <atomic>

#include "platform/kernel_handle.h"
#include "system/windows_version_api.h"

namespace Quarvel::System {

namespace {

std::atomic<void*> g_redirectionOldValue{nullptr};

}  // namespace

FARPROC LoadProc(std::u16string_view module, std::string_view name) {
    HMODULE handle = GetModuleHandleW(module);
    // A module that is not yet loaded is loaded here and kept, so the returned address stays
    // valid.
    if (!handle) handle = LoadLibraryW(module);
    return handle ? GetProcAddress(handle, name) : nullptr;
}

bool IsWow64() {
    using IsWow64ProcessFn = BOOL (*)(Platform::HANDLE, BOOL*);
    const auto isWow64Process =
        reinterpret_cast<IsWow64ProcessFn>(LoadProc(u"kernel32", "IsWow64Process"));
    BOOL wow64 = FALSE;
    // A failed IsWow64Process call counts as not WOW64.
    return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

BOOL DisableWow64Redirection() {
    using DisableFn = BOOL (*)(void**);
    if (!IsWow64()) return FALSE;
    const auto disable =
        reinterpret_cast<DisableFn>(LoadProc(u"kernel32", "Wow64DisableWow64FsRedirection"));
    if (!disable) return FALSE;
    void* oldValue = nullptr;
    const BOOL result = disable(&oldValue);
    g_redirectionOldValue = oldValue;
    return result;
}

BOOL RevertWow64Redirection() {
    using RevertFn = BOOL (*)(void*);
    if (!IsWow64()) return FALSE;
    const auto revert =
        reinterpret_cast<RevertFn>(LoadProc(u"kernel32", "Wow64RevertWow64FsRedirection"));
    return revert ? revert(g_redirectionOldValue.load()) : FALSE;
}

}  // namespace Quarvel::System
