// What the machine's Schannel.dll exports: SslEmptyCacheW, over the SSL session cache of this
// program, which is the TLS session cache of its shared HTTP agent.
#pragma once

#include "common/win32_types.h"

namespace Quarvel::System {

// Drops the cached TLS sessions, so that the next connection makes a full handshake. The agent's
// cache cannot drop the sessions of one target alone, so a target name empties it whole too.
// FALSE with the last error when the agent cannot be made or the cache not emptied.
BOOL SslEmptyCacheW(const char16_t* targetName, DWORD flags);

}  // namespace Quarvel::System
