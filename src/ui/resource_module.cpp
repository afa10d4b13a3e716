/*
 * Answers Windows-style resource look-ups from the resource blob in a program file's section. Load
 * extracts the section and parses its index, and keeps the blob and the entries only when both
 * steps succeed. FindResource scans the entries in order and sets the last error on a miss.
 * LoadString and LoadIcon are built on FindResource and LoadResource.
 */
#include "ui/resource_module.h"

#include "common/last_error.h"
#include "ui/elf_section.h"
#include "ui/icon_group.h"
#include "ui/string_block.h"

namespace Quarvel::UI {

DWORD ResourceModule::Load(const std::filesystem::path& path) {
    FileBytes file;
    if (const DWORD error = file.Open(path); error != ERROR_SUCCESS) {
        *this = ResourceModule();
        return error;
    }
    return Load(file);
}

DWORD ResourceModule::Load(const ByteSource& image) {
    *this = ResourceModule();
    std::string blob;
    DWORD error = ReadElfSection(image, kResourceSectionName, blob);
    std::vector<ResourceEntry> entries;
    if (error == ERROR_SUCCESS) error = ReadResourceBlob(blob, entries);
    if (error != ERROR_SUCCESS) return error;
    // Blob and entries are stored together, and only here, because the entries' offsets index into
    // this blob.
    blob_ = std::move(blob);
    entries_ = std::move(entries);
    loaded_ = true;
    return ERROR_SUCCESS;
}

const ResourceEntry* ResourceModule::FindResource(const ResourceKey& name,
                                                  const ResourceKey& type) const {
    // typeSeen separates a missing type from a missing name under a known type. The first match in
    // index order wins, whatever its language.
    bool typeSeen = false;
    for (const auto& entry : entries_) {
        if (!(entry.type == type)) continue;
        typeSeen = true;
        if (entry.name == name) return &entry;
    }
    // The last error is set only on a miss. A module that never loaded reports
    // ERROR_RESOURCE_DATA_NOT_FOUND ahead of the other two codes.
    SetLastError(!loaded_   ? ERROR_RESOURCE_DATA_NOT_FOUND
                 : typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND
                            : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

std::string_view ResourceModule::LoadResource(const ResourceEntry& resource) const {
    // The view points into blob_, so it stays valid only until the next Load or the module's end.
    // ReadResourceBlob already checked the ranges of this module's entries.
    return std::string_view(blob_).substr(resource.offset, resource.size);
}

std::u16string ResourceModule::LoadString(UINT id) const {
    const ResourceEntry* block = FindResource(StringBlockId(id), RT_STRING);
    if (block == nullptr) return {};
    // id % 16 picks the string within its block of 16. A damaged block yields empty text, just as
    // a missing one does.
    return ReadStringBlock(LoadResource(*block), id % 16).value_or(std::u16string());
}

std::string ResourceModule::LoadIcon(WORD id) const {
    const ResourceEntry* groupResource = FindResource(id, RT_GROUP_ICON);
    std::vector<IconGroupEntry> group;
    if (groupResource == nullptr || !ReadIconGroup(LoadResource(*groupResource), group)) return {};
    std::vector<IconImage> images;
    for (const auto& entry : group) {
        const ResourceEntry* icon = FindResource(entry.iconId, RT_ICON);
        // Every image must exist and have exactly the size the group records; one mismatch gives
        // no icon at all rather than a partial one.
        if (icon == nullptr || icon->size != entry.size) return {};
        images.push_back({entry.width, entry.height, entry.colorCount, entry.planes, entry.bitCount,
                          std::string(LoadResource(*icon))});
    }
    return WriteIcoFile(images);
}

}  // namespace Quarvel::UI
