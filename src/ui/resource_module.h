// A program file loaded as a resource module, as LoadLibraryExW(path, nullptr,
// LOAD_LIBRARY_AS_DATAFILE) does on Windows: the resource blob is read from the program file's
// section ".norvale_rsrc" (never from a running process), and the FindResourceW, LoadResource,
// SizeofResource, LoadStringW and LoadIconW look-ups are answered from it. The module owns what
// it read; it is freed with the object, as FreeLibrary would.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"
#include "ui/byte_source.h"
#include "ui/resource_blob.h"
#include "ui/resource_codes.h"

namespace Quarvel::UI {

class ResourceModule {
  public:
    ResourceModule() = default;

    // Reads the resources of the program file at `path`. Returns 0; the code of opening the
    // file (ERROR_FILE_NOT_FOUND ...); ERROR_BAD_EXE_FORMAT for a file that is not a program
    // or whose headers or resource index point outside it; ERROR_RESOURCE_DATA_NOT_FOUND for
    // a program without resources. A failed load leaves the module empty.
    DWORD Load(const std::filesystem::path& path);
    // The same for a program image given as bytes.
    DWORD Load(const ByteSource& image);

    bool IsLoaded() const { return loaded_; }
    const std::vector<ResourceEntry>& Resources() const { return entries_; }

    // FindResourceW(module, name, type): the first resource of that type and name (ids equal,
    // texts equal without regard to case), whatever its language. Null when there is none;
    // the last error is then ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND
    // (ERROR_RESOURCE_DATA_NOT_FOUND for an empty module).
    const ResourceEntry* FindResource(const ResourceKey& name, const ResourceKey& type) const;
    // LoadResource and SizeofResource of a resource found in this module.
    std::string_view LoadResource(const ResourceEntry& resource) const;
    DWORD SizeofResource(const ResourceEntry& resource) const { return resource.size; }

    // LoadStringW(module, id): the text of string resource `id`, empty when there is none.
    std::u16string LoadString(UINT id) const;
    // LoadIconW(module, MAKEINTRESOURCE(id)): the icon group `id` with its images as the bytes
    // of an .ico file; empty when the group or one of its images is missing or damaged.
    std::string LoadIcon(WORD id) const;

  private:
    bool loaded_ = false;
    std::string blob_;
    std::vector<ResourceEntry> entries_;
};

}  // namespace Quarvel::UI
