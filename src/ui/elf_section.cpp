/*
 * Finds a section by name in a 64-bit little-endian ELF file read through a ByteSource and copies
 * its bytes into out. It checks the file header, reads the whole section header table and loads
 * the section-name table. It then scans the entries in order and returns the first one whose name
 * matches. Malformed or out-of-range structures give ERROR_BAD_EXE_FORMAT; a file with no section
 * table, or no matching name, gives ERROR_RESOURCE_DATA_NOT_FOUND.
 */
#include "ui/elf_section.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "ui/byte_fields.h"
#include "ui/resource_codes.h"

namespace Quarvel::UI {

namespace {

constexpr std::size_t kFileHeaderSize = 64;
constexpr std::size_t kSectionHeaderSize = 64;
constexpr std::uint32_t kSectionNoBits = 8;  // SHT_NOBITS: the section has no bytes in the file
constexpr std::uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX

struct SectionHeader {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint32_t link = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Reads only the fields this lookup uses; entry must hold at least 64 bytes, which the entrySize
// check guarantees for every entry parsed.
SectionHeader ParseSectionHeader(std::string_view entry) {
    SectionHeader header;
    ReadLittleEndian(entry, 0x00, header.name);
    ReadLittleEndian(entry, 0x04, header.type);
    ReadLittleEndian(entry, 0x28, header.link);
    ReadLittleEndian(entry, 0x18, header.offset);
    ReadLittleEndian(entry, 0x20, header.size);
    return header;
}

// The bytes a section occupies in the file; false when they are not all inside it.
bool ReadSectionBytes(const ByteSource& source, const SectionHeader& header, std::string& out) {
    // A NOBITS section yields empty bytes and success without reading the file.
    if (header.type == kSectionNoBits) {
        out.clear();
        return true;
    }
    // The range is checked before resizing, so a corrupt size cannot allocate past the file's
    // length.
    if (!RangeInside(header.offset, header.size, source.Size())) return false;
    out.resize(header.size);
    return source.Read(header.offset, out);
}

}  // namespace

DWORD ReadElfSection(const ByteSource& source, std::string_view name, std::string& out) {
    std::array<char, kFileHeaderSize> raw{};
    if (!source.Read(0, raw)) return ERROR_BAD_EXE_FORMAT;
    const std::string_view header(raw.data(), raw.size());
    // 64-bit (ELFCLASS64), little-endian (ELFDATA2LSB).
    if (header.substr(0, 4) !=
            "\x7F"
            "ELF" ||
        header[4] != 2 || header[5] != 1) {
        return ERROR_BAD_EXE_FORMAT;
    }
    std::uint64_t tableOffset = 0;
    std::uint16_t entrySize = 0, entryCount = 0, namesIndex = 0;
    ReadLittleEndian(header, 0x28, tableOffset);
    ReadLittleEndian(header, 0x3A, entrySize);
    ReadLittleEndian(header, 0x3C, entryCount);
    ReadLittleEndian(header, 0x3E, namesIndex);
    // A zero table offset means the file has no section headers.
    if (tableOffset == 0) return ERROR_RESOURCE_DATA_NOT_FOUND;
    if (entrySize < kSectionHeaderSize) return ERROR_BAD_EXE_FORMAT;

    // With many sections the real count and name-table index sit in section 0.
    std::string first(kSectionHeaderSize, '\0');
    if (!source.Read(tableOffset, first)) return ERROR_BAD_EXE_FORMAT;
    const SectionHeader zero = ParseSectionHeader(first);
    // A zero entry count, or an SHN_XINDEX name index, defers to section 0's size and link fields.
    const std::uint64_t count = entryCount != 0 ? entryCount : zero.size;
    const std::uint64_t namesAt = namesIndex != kExtendedIndex ? namesIndex : zero.link;
    // Comparing count with Size() / entrySize keeps count * entrySize from overflowing: with
    // 64-byte entries, a 6400-byte file allows at most 100 entries.
    if (count == 0 || count > source.Size() / entrySize || namesAt >= count ||
        !RangeInside(tableOffset, count * entrySize, source.Size())) {
        return ERROR_BAD_EXE_FORMAT;
    }
    std::string table(count * entrySize, '\0');
    if (!source.Read(tableOffset, table)) return ERROR_BAD_EXE_FORMAT;
    const std::string_view entries(table);

    std::string names;
    if (!ReadSectionBytes(source, ParseSectionHeader(entries.substr(namesAt * entrySize)), names)) {
        return ERROR_BAD_EXE_FORMAT;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const SectionHeader section = ParseSectionHeader(entries.substr(i * entrySize));
        // Name offsets outside the name table are skipped.
        if (section.name >= names.size()) continue;
        const char* start = names.data() + section.name;
        const std::size_t room = names.size() - section.name;
        const std::size_t length = ::strnlen(start, room);
        // A name with no terminating zero before the table's end uses up all the room in strnlen
        // and is skipped.
        if (length == room || std::string_view(start, length) != name) continue;
        // The first match decides: if its bytes lie outside the file, the search stops with
        // ERROR_BAD_EXE_FORMAT instead of trying later sections with the same name.
        return ReadSectionBytes(source, section, out) ? ERROR_SUCCESS : ERROR_BAD_EXE_FORMAT;
    }
    return ERROR_RESOURCE_DATA_NOT_FOUND;
}

}  // namespace Quarvel::UI
