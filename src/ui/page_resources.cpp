/*
 * Maps page file paths to resource keys and, in the other direction, collects a module's page
 * resources into a table keyed by web path.
 */
#include "ui/page_resources.h"

#include <utility>

namespace Quarvel::UI {

PackedResource PageFileResource(std::string_view relativePath, std::string bytes) {
    if (relativePath == "index.html") {
        return {RT_HTML, kPageResourceId, kResourceLanguage, std::move(bytes)};
    }
    const std::size_t slash = relativePath.find('/');
    // A top-level file other than index.html, such as "app.js", becomes RT_HTML named "app.js".
    if (slash == std::string_view::npos) {
        return {RT_HTML, ResourceKey(relativePath), kResourceLanguage, std::move(bytes)};
    }
    // The path splits at its first slash, so deeper paths keep their remaining slashes in the
    // name.
    return {ResourceKey(relativePath.substr(0, slash)), ResourceKey(relativePath.substr(slash + 1)),
            kResourceLanguage, std::move(bytes)};
}

ResourceTable PageResources(const ResourceModule& module) {
    ResourceTable table;
    for (const auto& entry : module.Resources()) {
        std::string bytes(module.LoadResource(entry));
        if (entry.type == ResourceKey(RT_HTML)) {
            if (entry.name.IsId()) {
                table.Add(std::to_string(entry.name.Id()), std::move(bytes),
                          "text/html; charset=utf-8");
            } else {
                table.Add(entry.name.Name(), std::move(bytes));
            }
        } else if (!entry.type.IsId() && !entry.name.IsId()) {
            table.Add(entry.type.Name() + "/" + entry.name.Name(), std::move(bytes));
        }
    }
    return table;
}

}  // namespace Quarvel::UI
