// The model of the bank's item configuration: check groups, items, data texts and the
// self-update record. Every text holds the document's UTF-8 bytes with entities decoded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "assistant/attribute_map.h"

namespace Quarvel::Model {

// One entry, detect, installer or uninstaller element.
struct ConfigEntry {
    // The CheckStatus of the last check or fix; 0 after parsing.
    std::int32_t status = 0;
    // The subject of the entry: a registry path, CLSID, file path, host name, URL …
    std::string text;
    AttributeMap attributes;
};

// All entries of the config elements of one type, in document order.
struct ConfigGroup {
    std::string type;
    std::vector<ConfigEntry> entries;
};

// One item element; also the appinfo record, whose uninstaller list stays empty.
struct ConfigItem {
    AttributeMap attributes;
    std::vector<ConfigEntry> detect;
    std::vector<ConfigEntry> installer;
    std::vector<ConfigEntry> uninstaller;

    void Clear();
};

struct ItemConfiguration {
    // The root element's attributes, plus "base" set by the loader.
    AttributeMap rootAttributes;
    // Keyed by the "name" attribute as written.
    std::map<std::string, std::string, std::less<>> data;
    // One per distinct type, in the order each type first occurs.
    std::vector<ConfigGroup> groups;
    // In document order; the position is the item's index everywhere.
    std::vector<ConfigItem> items;
    ConfigItem appinfo;

    void Clear();

    // The one model of the process, alive for the whole run.
    static ItemConfiguration& Instance();
};

}  // namespace Quarvel::Model
