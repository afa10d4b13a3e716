// Test fixture: a minimal 64-bit little-endian ELF image holding named sections, laid out as
//   [file header][section bytes ...][section-name table][section headers]
// with section 0 empty, as a linker writes it. The offsets let a test damage one field.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/byte_fields.h"

namespace Quarvel::UI::Testing {

struct ElfImage {
    std::string bytes;
    std::uint64_t sectionTableOffset = 0;
    // Where the section headers of the given sections begin (section i + 1 of the table).
    std::vector<std::uint64_t> headerOffsets;
    std::vector<std::uint64_t> dataOffsets;
};

inline void PutLittleEndian(std::string& bytes, std::uint64_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline ElfImage MakeElfImage(const std::vector<std::pair<std::string, std::string>>& sections) {
    ElfImage image;
    std::string& out = image.bytes;
    out.assign(64, '\0');
    out.replace(0, 7,
                "\x7F"
                "ELF\x02\x01\x01");
    std::string names(1, '\0');
    std::vector<std::uint32_t> nameIndexes;
    for (const auto& [name, data] : sections) {
        nameIndexes.push_back(static_cast<std::uint32_t>(names.size()));
        names += name + '\0';
        image.dataOffsets.push_back(out.size());
        out += data;
    }
    const std::uint32_t namesName = static_cast<std::uint32_t>(names.size());
    names += std::string(".shstrtab") + '\0';
    const std::uint64_t namesOffset = out.size();
    out += names;

    image.sectionTableOffset = out.size();
    const std::uint64_t count = sections.size() + 2;
    out.append(count * 64, '\0');
    auto header = [&](std::uint64_t index, std::uint32_t name, std::uint32_t type,
                      std::uint64_t offset, std::uint64_t size) {
        const std::uint64_t at = image.sectionTableOffset + index * 64;
        PutLittleEndian(out, at + 0x00, name, 4);
        PutLittleEndian(out, at + 0x04, type, 4);
        PutLittleEndian(out, at + 0x18, offset, 8);
        PutLittleEndian(out, at + 0x20, size, 8);
        return at;
    };
    for (std::size_t i = 0; i < sections.size(); ++i) {
        image.headerOffsets.push_back(
            header(i + 1, nameIndexes[i], 1, image.dataOffsets[i], sections[i].second.size()));
    }
    header(count - 1, namesName, 3, namesOffset, names.size());

    PutLittleEndian(out, 0x28, image.sectionTableOffset, 8);
    PutLittleEndian(out, 0x3A, 64, 2);
    PutLittleEndian(out, 0x3C, count, 2);
    PutLittleEndian(out, 0x3E, count - 1, 2);
    return image;
}

}  // namespace Quarvel::UI::Testing
