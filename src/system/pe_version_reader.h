// Finds the version resource (RT_VERSION, name 1) of a PE file and reads the fixed record at
// the root of its VS_VERSIONINFO block. Every offset that the file states is checked against
// the file and the section it points into, so that a damaged or hostile file only fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/win32_types.h"
#include "system/version_info.h"

namespace Quarvel::System {

inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Random access to the bytes of a file.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // False unless all count bytes at offset were read.
    virtual bool Read(std::uint64_t offset, void* out, std::size_t count) const = 0;
};

class MemoryByteSource : public ByteSource {
  public:
    explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, void* out, std::size_t count) const override;

  private:
    std::string_view bytes_;
};

// The largest version resource accepted; VS_VERSIONINFO states its length in 16 bits.
inline constexpr std::uint32_t kMaxVersionResourceSize = 0x10000;

// Where the fixed record stands in a VS_VERSIONINFO block: behind the three length and type
// fields and the key "VS_VERSION_INFO", 4-byte aligned.
inline constexpr std::size_t kFixedFileInfoOffset = 40;

// ERROR_SUCCESS with the resource bytes in *block; ERROR_BAD_EXE_FORMAT for a file that is not
// a sound PE image, ERROR_RESOURCE_DATA_NOT_FOUND without resources,
// ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND without a version resource.
DWORD ReadVersionResource(const ByteSource& file, std::string* block);

// VerQueryValueW(block, "\"): the fixed record of a VS_VERSIONINFO block; false when the block
// has none or is damaged.
bool FindFixedFileInfo(std::string_view block, VS_FIXEDFILEINFO* info);

}  // namespace Quarvel::System
