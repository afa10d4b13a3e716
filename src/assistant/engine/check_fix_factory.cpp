/*
 * Keeps one object per kind name in a process-wide map that Kinds() builds on first use.
 * GetCheckFix looks names up, and RegisterCheckFix adds or replaces entries through the same
 * Register step. The map owns every object, and callers receive plain pointers into it.
 */
#include "assistant/engine/check_fix_factory.h"

#include <map>

#include "assistant/engine/browser_kinds.h"
#include "assistant/engine/check_fix_com.h"
#include "assistant/engine/check_fix_file.h"
#include "assistant/engine/check_fix_registry.h"
#include "assistant/engine/item_install.h"
#include "assistant/engine/item_uninstall.h"
#include "assistant/engine/network_kinds.h"

namespace Quarvel::Assistant {

namespace {

using KindMap = std::map<std::string, std::unique_ptr<ICheckFix>, std::less<>>;

void Register(KindMap& kinds, const std::string& name, std::unique_ptr<ICheckFix> kind) {
    auto& slot = kinds[name];
    // The old object is destroyed before the new one is stored, so the two never coexist under one
    // name.
    slot.reset();
    slot = std::move(kind);
}

KindMap& Kinds() {
    // The map is a function-local static: the lambda runs once, on the first call of either public
    // function.
    static KindMap kinds = [] {
        KindMap map;
        Register(map, "registry", std::make_unique<CheckFixRegistry>());
        Register(map, "clsid", std::make_unique<CheckFixCOM>());
        Register(map, "file", std::make_unique<CheckFixFile>());
        Register(map, "host", std::make_unique<CheckFixHost>());
        Register(map, "dns", std::make_unique<CheckFixDns>());
        Register(map, "trust", std::make_unique<CheckFixTrust>());
        Register(map, "cfca", std::make_unique<CheckFixCFCA>());
        Register(map, "url", std::make_unique<CheckFixUrl>());
        Register(map, "iehomepage", std::make_unique<CheckFixIEHomepage>());
        Register(map, "compatibility", std::make_unique<CheckFixCompatibilityView>());
        Register(map, "service", std::make_unique<CheckFixService>());
        Register(map, "install", std::make_unique<ItemInstall>());
        Register(map, "uninstall", std::make_unique<ItemUninstall>());
        return map;
    }();
    return kinds;
}

}  // namespace

ICheckFix* GetCheckFix(std::string_view name) {
    KindMap& kinds = Kinds();
    const auto it = kinds.find(name);
    // The pointer stays valid until RegisterCheckFix replaces that name or the process exits.
    // std::less<> lets the string_view be looked up without building a string.
    return it == kinds.end() ? nullptr : it->second.get();
}

void RegisterCheckFix(const std::string& name, std::unique_ptr<ICheckFix> kind) {
    Register(Kinds(), name, std::move(kind));
}

}  // namespace Quarvel::Assistant
