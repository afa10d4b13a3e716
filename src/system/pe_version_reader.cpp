/*
 * Reads the version resource out of a PE image through a ByteSource and finds the fixed record in
 * it. ReadHeaders checks the DOS and PE headers, takes the resource directory's RVA from the
 * optional header, and collects the section table trimmed to the file's size. SectionMap turns
 * RVAs into file offsets. ResourceTree bounds every read to the raw data of the section that holds
 * the tree, and walks the type, name and language levels. ReadVersionResource chains these steps
 * and copies out the data, while FindFixedFileInfo works on the copied block alone.
 */
#include "system/pe_version_reader.h"

#include <cstring>
#include <vector>

namespace Quarvel::System {

namespace {

constexpr std::uint32_t kDosHeaderSize = 64;
constexpr std::uint32_t kNewHeaderOffsetField = 0x3C;
constexpr std::uint32_t kFileHeaderSize = 24;  // "PE\0\0" and the COFF header
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// Index 2 of the data-directory table holds the resource directory, and each entry is 8 bytes: an
// RVA, then a size.
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint16_t kMaxSections = 96;  // the loader's own limit
constexpr std::uint32_t kResourceDirectorySize = 16;
constexpr std::uint32_t kResourceEntrySize = 8;
// In a directory entry, the high bit of the target marks a subdirectory, and the high bit of the
// name marks a string name.
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000;
constexpr std::uint32_t kNameIsStringFlag = 0x80000000;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kVsVersionInfoName = 1;

// Assembles the value little-endian, byte by byte, so the result depends neither on host byte
// order nor on alignment.
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Only these three header fields are kept. Mapping is bounded by the raw size, and the virtual
// size is ignored.
struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

// The raw bytes of the sections, as the file states them. An address maps to the file only
// where a section has raw data for it.
class SectionMap {
  public:
    explicit SectionMap(std::vector<Section> sections) : sections_(std::move(sections)) {}

    // The file offset of [rva, rva + length) and the end of the section's raw data, when the
    // whole range lies in one section's raw data.
    bool Map(std::uint32_t rva, std::uint32_t length, std::uint64_t* offset,
             std::uint64_t* sectionEnd) const {
        // The first section in table order that holds the whole range wins.
        for (const Section& s : sections_) {
            if (rva < s.virtualAddress) continue;
            const std::uint64_t delta = rva - s.virtualAddress;
            // delta is 64-bit, so delta + length cannot wrap. For example, with VA 0x1000 and raw
            // size 0x200, rva 0x11F8 with length 16 gives 0x208 > 0x200, so it is rejected.
            if (delta >= s.rawSize || delta + length > s.rawSize) continue;
            *offset = std::uint64_t{s.rawOffset} + delta;
            *sectionEnd = std::uint64_t{s.rawOffset} + s.rawSize;
            return true;
        }
        return false;
    }

  private:
    std::vector<Section> sections_;
};

// Reads bytes of the resource tree: offsets are relative to the tree's start and must stay
// inside the raw data of the section that holds it.
class ResourceTree {
  public:
    ResourceTree(const ByteSource& file, std::uint64_t start, std::uint64_t end)
        : file_(file), start_(start), end_(end) {}

    // The 64-bit sum is checked against the section's raw end, so an offset stated in the tree
    // cannot reach past it.
    bool Read(std::uint32_t offset, void* out, std::size_t count) const {
        const std::uint64_t at = start_ + offset;
        return at + count <= end_ && file_.Read(at, out, count);
    }

    // The entry with this id in the directory at offset (id 0xFFFFFFFF: the first entry).
    bool FindEntry(std::uint32_t directory, std::uint32_t id, std::uint32_t* target) const {
        std::uint8_t header[kResourceDirectorySize];
        if (!Read(directory, header, sizeof header)) return false;
        // The count is the named entries (offset 12) plus the id entries (offset 14). Each entry
        // read is bounds-checked on its own.
        const std::uint32_t count = std::uint32_t{U16(header + 12)} + U16(header + 14);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t entry[kResourceEntrySize];
            const std::uint64_t at =
                std::uint64_t{directory} + kResourceDirectorySize + std::uint64_t{i} * 8;
            // Read takes a 32-bit offset, so any position beyond that range fails instead of being
            // truncated.
            if (at > 0xFFFFFFFFu || !Read(static_cast<std::uint32_t>(at), entry, sizeof entry)) {
                return false;
            }
            const std::uint32_t name = U32(entry);
            // An entry with a string name never matches a numeric id. The wildcard takes the first
            // entry, whatever its name.
            if (id == 0xFFFFFFFFu || ((name & kNameIsStringFlag) == 0 && name == id)) {
                *target = U32(entry + 4);
                return true;
            }
        }
        return false;
    }

  private:
    const ByteSource& file_;
    std::uint64_t start_;
    std::uint64_t end_;
};

struct Headers {
    std::uint32_t resourceRva = 0;
    std::vector<Section> sections;
};

// Returns ERROR_BAD_EXE_FORMAT for broken headers and ERROR_RESOURCE_DATA_NOT_FOUND when the image
// states no resource directory. *out is complete only on success.
DWORD ReadHeaders(const ByteSource& file, Headers* out) {
    std::uint8_t dos[kDosHeaderSize];
    if (!file.Read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') {
        return ERROR_BAD_EXE_FORMAT;
    }
    // e_lfanew is read as unsigned and widened; an offset past the end makes the next Read fail.
    const std::uint64_t peOffset = U32(dos + kNewHeaderOffsetField);
    std::uint8_t fileHeader[kFileHeaderSize];
    if (!file.Read(peOffset, fileHeader, sizeof fileHeader) ||
        std::memcmp(fileHeader, "PE\0\0", 4) != 0) {
        return ERROR_BAD_EXE_FORMAT;
    }
    // NumberOfSections lies at offset 6 and SizeOfOptionalHeader at 20, both within the 4-byte
    // signature plus the 20-byte COFF header.
    const std::uint16_t sectionCount = U16(fileHeader + 6);
    const std::uint16_t optionalSize = U16(fileHeader + 20);
    if (sectionCount > kMaxSections) return ERROR_BAD_EXE_FORMAT;

    std::vector<std::uint8_t> optional(optionalSize);
    // Fewer than 2 bytes cannot hold the magic, so the header is rejected before the magic is
    // read.
    if (optionalSize < 2 || !file.Read(peOffset + kFileHeaderSize, optional.data(), optionalSize)) {
        return ERROR_BAD_EXE_FORMAT;
    }
    std::size_t countField = 0;
    switch (U16(optional.data())) {
        case kPe32Magic:
            // For PE32, NumberOfRvaAndSizes is at 92, the directories start at 96, and the
            // resource entry is at 112, so 120 bytes are needed. For PE32+ these are 108, 112, 128
            // and 136.
            countField = 92;
            break;
        case kPe32PlusMagic:
            countField = 108;
            break;
        default:
            return ERROR_BAD_EXE_FORMAT;
    }
    const std::size_t directories = countField + 4;
    const std::size_t resourceField = directories + kResourceDirectoryIndex * 8;
    if (optional.size() < countField + 4) return ERROR_BAD_EXE_FORMAT;
    // A count of 2 or less, or a header too short to hold the entry, means the table has no
    // resource directory. This is reported as missing data, not as a bad format.
    if (U32(optional.data() + countField) <= kResourceDirectoryIndex ||
        optional.size() < resourceField + 8) {
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    }
    out->resourceRva = U32(optional.data() + resourceField);
    if (out->resourceRva == 0) return ERROR_RESOURCE_DATA_NOT_FOUND;

    // The section table starts right after the optional header, at the size the header states.
    const std::uint64_t table = peOffset + kFileHeaderSize + optionalSize;
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        std::uint8_t header[kSectionHeaderSize];
        if (!file.Read(table + std::uint64_t{i} * kSectionHeaderSize, header, sizeof header)) {
            return ERROR_BAD_EXE_FORMAT;
        }
        Section s{U32(header + 12), U32(header + 16), U32(header + 20)};
        // Raw data that the file does not hold is cut to what it holds.
        if (s.rawOffset >= file.Size()) continue;
        if (std::uint64_t{s.rawOffset} + s.rawSize > file.Size()) {
            s.rawSize = static_cast<std::uint32_t>(file.Size() - s.rawOffset);
        }
        out->sections.push_back(s);
    }
    return ERROR_SUCCESS;
}

}  // namespace

// offset is checked before the subtraction, so size - offset cannot underflow. A count of 0 at
// offset == size succeeds without calling memcpy.
bool MemoryByteSource::Read(std::uint64_t offset, void* out, std::size_t count) const {
    if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
    if (count > 0) std::memcpy(out, bytes_.data() + offset, count);
    return true;
}

DWORD ReadVersionResource(const ByteSource& file, std::string* block) {
    Headers headers;
    if (const DWORD rc = ReadHeaders(file, &headers); rc != ERROR_SUCCESS) return rc;
    // The sections are moved out of headers, but resourceRva is still read from it below.
    const SectionMap sections(std::move(headers.sections));

    std::uint64_t treeStart = 0, treeEnd = 0;
    // Only the 16-byte root header must map here. The tree's end is the section's raw end, so
    // later reads may go up to that end but not past it.
    if (!sections.Map(headers.resourceRva, kResourceDirectorySize, &treeStart, &treeEnd)) {
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    }
    const ResourceTree tree(file, treeStart, treeEnd);

    // Type, then name, then the first language: two sub-directories and a data entry.
    std::uint32_t names = 0, languages = 0, dataEntry = 0;
    if (!tree.FindEntry(0, kRtVersion, &names) || !(names & kSubdirectoryFlag)) {
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    }
    // The language level uses the wildcard, so the first language is taken. The entry found there
    // must be a leaf data entry, not a subdirectory.
    if (!tree.FindEntry(names & ~kSubdirectoryFlag, kVsVersionInfoName, &languages) ||
        !(languages & kSubdirectoryFlag) ||
        !tree.FindEntry(languages & ~kSubdirectoryFlag, 0xFFFFFFFFu, &dataEntry) ||
        (dataEntry & kSubdirectoryFlag)) {
        return ERROR_RESOURCE_NAME_NOT_FOUND;
    }
    // A data entry holds an absolute RVA and a size; its other 8 bytes are ignored.
    std::uint8_t data[16];
    if (!tree.Read(dataEntry, data, sizeof data)) return ERROR_RESOURCE_NAME_NOT_FOUND;
    const std::uint32_t dataRva = U32(data);
    const std::uint32_t size = U32(data + 4);
    std::uint64_t offset = 0, sectionEnd = 0;
    // The data RVA is mapped through the sections again, not through the tree, and the whole size
    // must fall in one section's raw data.
    if (size == 0 || size > kMaxVersionResourceSize ||
        !sections.Map(dataRva, size, &offset, &sectionEnd)) {
        return ERROR_BAD_EXE_FORMAT;
    }
    // *block is assigned only after the full read succeeds.
    std::string bytes(size, '\0');
    if (!file.Read(offset, bytes.data(), size)) return ERROR_BAD_EXE_FORMAT;
    *block = std::move(bytes);
    return ERROR_SUCCESS;
}

bool FindFixedFileInfo(std::string_view block, VS_FIXEDFILEINFO* info) {
    static constexpr char16_t kKey[] = u"VS_VERSION_INFO";
    constexpr std::size_t kKeyBytes = sizeof kKey;  // with its terminator
    constexpr std::size_t kValueOffset = kFixedFileInfoOffset;
    // 6 header bytes plus 32 key bytes make 38, which rounds up to 40.
    static_assert(kValueOffset == ((6 + kKeyBytes + 3) & ~std::size_t{3}));
    if (block.size() < 6) return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(block.data());
    // The node length is at 0 and the value length at 2; the type field at 4 is not checked.
    const std::size_t length = U16(p);
    const std::size_t valueLength = U16(p + 2);
    // The node must fit in the block, its value must be at least the record's size, and the record
    // must end within the node.
    if (length > block.size() || valueLength < sizeof(VS_FIXEDFILEINFO) ||
        kValueOffset + sizeof(VS_FIXEDFILEINFO) > length) {
        return false;
    }
    // Compares 16 UTF-16 units, the terminator included, starting at offset 6.
    for (std::size_t i = 0; i < kKeyBytes / 2; ++i) {
        if (U16(p + 6 + 2 * i) != kKey[i]) return false;
    }
    const std::uint8_t* value = p + kValueOffset;
    DWORD fields[13];
    for (std::size_t i = 0; i < 13; ++i) fields[i] = U32(value + 4 * i);
    // info may be null, to test only for a valid record. The 13 fields are copied in order as 52
    // bytes.
    if (fields[0] != VS_FFI_SIGNATURE) return false;
    if (info) std::memcpy(info, fields, sizeof fields);
    return true;
}

}  // namespace Quarvel::System
