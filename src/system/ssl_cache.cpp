/*
 * Empties the Schannel SSL session cache for a target, then tells WinInet that the SSL state
 * changed by ending the browser session and raising the watched cache header value. Schannel.dll
 * is loaded only for the call, and LoadedLibrary frees it on every return path. The result is
 * false only when Schannel, its export or the emptying fails; the WinInet steps that follow are
 * not checked.
 */
#include "platform/wininet_options.h"
#include "system/module_exports.h"
#include "system/network_diagnostics.h"

namespace Quarvel::System::Network {

namespace {

using SslEmptyCacheFn = BOOL (*)(const char16_t* target, DWORD flags);
using IncrementUrlCacheHeaderDataFn = BOOL (*)(DWORD index, DWORD* data);

// The cache header value that Internet Explorer watches to learn that the SSL state changed.
constexpr DWORD kSslStateHeaderIndex = 14;

// Frees the library however the call ends.
class LoadedLibrary {
  public:
    explicit LoadedLibrary(std::u16string_view name) : module_(LoadLibraryW(name)) {}
    ~LoadedLibrary() {
        if (module_) FreeLibrary(module_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    HMODULE Get() const { return module_; }

  private:
    HMODULE module_;
};

}  // namespace

bool ClearSslCache(const char16_t* target) {
    const LoadedLibrary schannel(u"Schannel.dll");
    if (!schannel.Get()) return false;
    const auto empty =
        reinterpret_cast<SslEmptyCacheFn>(GetProcAddress(schannel.Get(), "SslEmptyCacheW"));
    if (!empty || !empty(target, 0)) return false;
    Platform::InternetSetOptionW(nullptr, Platform::INTERNET_OPTION_END_BROWSER_SESSION, nullptr,
                                 0);
    // GetModuleHandleW does not load wininet, so the header value is raised only when the process
    // already has wininet loaded.
    if (const HMODULE wininet = GetModuleHandleW(u"wininet")) {
        const auto increment = reinterpret_cast<IncrementUrlCacheHeaderDataFn>(
            GetProcAddress(wininet, "IncrementUrlCacheHeaderData"));
        // The call needs somewhere to write; the value it leaves here is not read afterwards.
        DWORD scratch = 0;
        if (increment) increment(kSslStateHeaderIndex, &scratch);
    }
    return true;
}

}  // namespace Quarvel::System::Network
