// The reserved entry attributes through which the engine hands a download progress procedure
// to the fixes of the file and install kinds: "<downloadnotify>" (the procedure's address as a
// decimal number, "0" for none) and "<para>" (the context, a signed 32-bit value widened to 64
// bits and written unsigned, so -1 is 18446744073709551615). No document can hold them: an
// XML attribute name cannot begin with "<".
#pragma once

#include <cstdint>

#include "assistant/item_configuration.h"
#include "network/download_service.h"

namespace Quarvel::Assistant {

inline constexpr char kDownloadNotifyAttribute[] = "<downloadnotify>";
inline constexpr char kProgressContextAttribute[] = "<para>";

struct ProgressTarget {
    Network::DownloadProgressProc procedure = nullptr;
    std::uint32_t context = 0;
};

void WriteProgressAttributes(Model::ConfigEntry& entry, Network::DownloadProgressProc procedure,
                             std::int32_t context);

// An absent or non-numeric attribute reads as 0: no progress reports. The context keeps the
// low 32 bits; the procedure keeps its whole address.
ProgressTarget ReadProgressAttributes(const Model::ConfigEntry& entry);

}  // namespace Quarvel::Assistant
