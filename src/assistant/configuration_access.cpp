/*
 * Read accessors over the singleton ItemConfiguration. Each call goes through Instance() and hands
 * back either a copy of a text or a pointer or reference into the model's containers.
 */
#include "assistant/configuration_access.h"

namespace Quarvel::Assistant {
namespace {

Model::ItemConfiguration& TheModel() {
    return Model::ItemConfiguration::Instance();
}

}  // namespace

std::string GetConfigData(std::string_view name) {
    const auto& data = TheModel().data;
    const auto it = data.find(name);
    return it == data.end() ? std::string() : it->second;
}

Model::ConfigGroup* FindGroup(std::string_view type) {
    // A linear search that returns the first group whose type matches exactly.
    for (auto& group : TheModel().groups) {
        if (group.type == type) return &group;
    }
    return nullptr;
}

std::uint32_t GetItemCount() {
    return static_cast<std::uint32_t>(TheModel().items.size());
}

Model::ConfigItem* GetItem(std::uint32_t index) {
    auto& items = TheModel().items;
    return index < items.size() ? &items[index] : nullptr;
}

Model::ConfigItem& GetAppInfo() {
    return TheModel().appinfo;
}

std::string ResolveDownloadUrl(std::string_view text) {
    if (text.empty() || text.find("://") != std::string_view::npos) return std::string(text);
    return TheModel().rootAttributes.Get("base") + std::string(text);
}

}  // namespace Quarvel::Assistant
