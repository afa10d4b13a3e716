// Feeds arbitrary bytes to the resource reader, both as a whole program file and as the
// resource blob itself (which a program file rarely reaches by chance), and uses every
// resource it then reports.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/icon_group.h"
#include "ui/page_resources.h"
#include "ui/resource_blob.h"
#include "ui/resource_module.h"
#include "ui/string_block.h"

namespace {

using namespace Quarvel::UI;

// Walks every entry that Resources() reports and checks that LoadResource and SizeofResource agree
// on its length and that FindResource finds it again by the same name and type. String tables and
// icon groups with numeric names also go through LoadString and LoadIcon.
void UseModule(const ResourceModule& module) {
    for (const auto& entry : module.Resources()) {
        const std::string_view data = module.LoadResource(entry);
        if (data.size() != module.SizeofResource(entry)) __builtin_trap();
        if (module.FindResource(entry.name, entry.type) == nullptr) __builtin_trap();
        if (entry.type == ResourceKey(RT_STRING) && entry.name.IsId() && entry.name.Id() > 0) {
            // A string block named n holds the strings whose ids start at (n - 1) * 16. For
            // example, block 3 starts at string 32, so that string's load has to reach into this
            // very block.
            module.LoadString((entry.name.Id() - 1u) * 16u);
        }
        if (entry.type == ResourceKey(RT_GROUP_ICON) && entry.name.IsId()) {
            std::vector<IconImage> images;
            const std::string ico = module.LoadIcon(entry.name.Id());
            // A non-empty result from LoadIcon is an icon file assembled from the group and its
            // images, so it must parse again as ICO. An empty result is allowed and is not
            // checked.
            if (!ico.empty() && !ReadIcoFile(ico, images)) __builtin_trap();
        }
    }
    // Runs last, after the module's resources have each been loaded one by one.
    PageResources(module);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    ResourceModule module;
    // Runs whether or not the load succeeded, so UseModule also meets a module that refused the
    // input, and Load's result has to match IsLoaded either way.
    const bool loaded = module.Load(MemoryBytes(bytes)) == Quarvel::ERROR_SUCCESS;
    if (loaded != module.IsLoaded()) __builtin_trap();
    UseModule(module);

    std::vector<ResourceEntry> entries;
    // Reads the same bytes as a bare resource blob. Arbitrary input rarely gets there through a
    // program file.
    if (ReadResourceBlob(bytes, entries) == Quarvel::ERROR_SUCCESS) {
        for (const auto& entry : entries) {
            // substr throws if offset is past the end, so this depends on ReadResourceBlob only
            // reporting offsets inside bytes. A size that runs past the end is cut to what
            // remains.
            const std::string_view resource = bytes.substr(entry.offset, entry.size);
            std::vector<IconImage> images;
            std::vector<IconGroupEntry> group;
            ReadIcoFile(resource, images);
            ReadIconGroup(resource, group);
            // Each resource goes to every parser, whatever its type. Indexes 0 to 15 cover the
            // sixteen strings a string block holds.
            for (unsigned index = 0; index < 16; ++index) ReadStringBlock(resource, index);
        }
    }
    return 0;
}
