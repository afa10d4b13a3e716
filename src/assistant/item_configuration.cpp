/*
 * Empties the configuration model and hands out its single process-wide instance.
 */
#include "assistant/item_configuration.h"

namespace Quarvel::Model {

void ConfigItem::Clear() {
    attributes.Clear();
    detect.clear();
    installer.clear();
    uninstaller.clear();
}

void ItemConfiguration::Clear() {
    rootAttributes.Clear();
    data.clear();
    groups.clear();
    items.clear();
    appinfo.Clear();
}

ItemConfiguration& ItemConfiguration::Instance() {
    // A function-local static is built on the first call, and C++ makes that initialization
    // thread-safe.
    static ItemConfiguration model;
    return model;
}

}  // namespace Quarvel::Model
