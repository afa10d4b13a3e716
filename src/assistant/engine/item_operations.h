// Installing and repairing items, and the assistant's own update through the appinfo record.
#pragma once

#include <cstdint>

#include "assistant/engine/check_status.h"
#include "assistant/item_configuration.h"
#include "network/download_service.h"

namespace Quarvel::Assistant {

// Runs every installer entry once (the "install" kind's Fix, its result not looked at), then
// repairs each detect entry that still fails its check with its own kind (a file entry
// downloads its file). The first detect entry that cannot be brought to Ok ends the
// installation with its status; entries whose "dtype" names no kind are skipped. Downloads
// report to progress (may be null) with context.
CheckStatus InstallItem(Model::ConfigItem& item, Network::DownloadProgressProc progress,
                        std::int32_t context);

// Re-enables the item's controls that the browser has disabled, and installs the item again
// when it still checks as Disabled.
void ReenableControls(Model::ConfigItem& item);

// True when the appinfo check (stop at the first failure) is not Ok. *mandatory, when asked
// for, is true when appinfo's "imperative" is "true" (any case) or "1".
bool IsUpdateAvailable(bool* mandatory = nullptr);

// True when InstallItem of appinfo is Ok.
bool InstallUpdate(Network::DownloadProgressProc progress, std::int32_t context);

}  // namespace Quarvel::Assistant
