/*
 * Thin wrappers over WinInet's connectivity checks: IsInternetConnected returns the connected
 * result and, when flags is not null, the state bits, and CheckUrlConnection forces a connection
 * attempt to the URL.
 */
#include "platform/network_state.h"
#include "system/network_diagnostics.h"

namespace Quarvel::System::Network {

BOOL IsInternetConnected(DWORD* flags) {
    DWORD state = 0;
    const BOOL connected = Platform::InternetGetConnectedState(&state, 0);
    if (flags) *flags = state;
    return connected;
}

BOOL CheckUrlConnection(std::u16string_view url) {
    return Platform::InternetCheckConnectionW(url, Platform::FLAG_ICC_FORCE_CONNECTION, 0);
}

}  // namespace Quarvel::System::Network
