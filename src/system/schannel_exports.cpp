/*
 * Empties the shared HTTP agent's TLS session cache and maps the result onto BOOL plus the last
 * error, counting an agent error as out of memory.
 */
#include "system/schannel_exports.h"

#include "common/last_error.h"
#include "network/assistant_http.h"

namespace Quarvel::System {

BOOL SslEmptyCacheW(const char16_t*, DWORD) {
    DWORD error = ERROR_SUCCESS;
    try {
        error = Network::SharedAssistantHttp().EmptyTlsSessionCache();
    } catch (const Network::WinHttpAgentError&) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (error == ERROR_SUCCESS) return TRUE;
    SetLastError(error);
    return FALSE;
}

}  // namespace Quarvel::System
