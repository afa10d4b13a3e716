// Read operations on the process-wide item configuration. Pointers and references stay
// valid until the next load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "assistant/item_configuration.h"

namespace Quarvel::Assistant {

// The data text with this name, empty when absent.
std::string GetConfigData(std::string_view name);
// The group with exactly this type, or null.
Model::ConfigGroup* FindGroup(std::string_view type);
std::uint32_t GetItemCount();
// Null when index is not below the count.
Model::ConfigItem* GetItem(std::uint32_t index);
Model::ConfigItem& GetAppInfo();
// An empty text or one containing "://" unchanged; anything else appended to root "base".
std::string ResolveDownloadUrl(std::string_view text);

}  // namespace Quarvel::Assistant
