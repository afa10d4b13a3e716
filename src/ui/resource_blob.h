// The program's resources as one blob, which the build places in the section ".norvale_rsrc"
// of the program file. Layout, all numbers little-endian:
//
//   offset 0   8 bytes    magic "NVRSRC" and the format version, 1, as a 16-bit number
//   offset 8   4 bytes    N, the number of resources
//   offset 12  N x 20     the index, one entry per resource:
//                           4 bytes  type: an integer id (below 0x10000), or 0x80000000 plus the
//                                    offset of a name record
//                           4 bytes  name: the same
//                           2 bytes  language (LANGID)
//                           2 bytes  zero
//                           4 bytes  offset of the data
//                           4 bytes  size of the data
//   then       name records (2 bytes length, then that many bytes of UTF-8 in capitals) and the
//              resources' data; every offset counts from the start of the blob.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::UI {

inline constexpr std::string_view kResourceSectionName = ".norvale_rsrc";

// A resource type or name: an integer id or a text. Texts are kept in capitals (ASCII letters)
// and compared without regard to case, as FindResourceW does; "#129" stands for the id 129.
class ResourceKey {
  public:
    ResourceKey(WORD id) : id_(id) {}  // implicit, as MAKEINTRESOURCE(id) is
    ResourceKey(std::string_view name);
    ResourceKey(std::u16string_view name);
    ResourceKey(const char16_t* name) : ResourceKey(std::u16string_view(name)) {}

    bool IsId() const { return name_.empty(); }
    WORD Id() const { return id_; }
    const std::string& Name() const { return name_; }
    bool operator==(const ResourceKey& other) const = default;

  private:
    WORD id_ = 0;
    std::string name_;
};

struct ResourceEntry {
    ResourceKey type;
    ResourceKey name;
    WORD language = 0;
    std::uint32_t offset = 0;  // of the data in the blob
    std::uint32_t size = 0;
};

struct PackedResource {
    ResourceKey type;
    ResourceKey name;
    WORD language = 0;
    std::string data;
};

// The blob holding `resources` in the order given.
std::string WriteResourceBlob(const std::vector<PackedResource>& resources);

// Reads the index of `blob` into `entries`, checking that every name record and every data
// range lies inside the blob. Returns 0, or ERROR_BAD_EXE_FORMAT for a damaged blob.
DWORD ReadResourceBlob(std::string_view blob, std::vector<ResourceEntry>& entries);

}  // namespace Quarvel::UI
