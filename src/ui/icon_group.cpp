/*
 * Converts between the .ico file layout and the RT_GROUP_ICON directory, and reads both. Both
 * begin with the same six-byte header. Each entry in either form starts with the same eight bytes
 * (width, height, color count, a reserved byte, planes, bit count) followed by a four-byte image
 * size. A file entry then holds a four-byte file offset, making 16 bytes, while a group entry
 * holds a two-byte RT_ICON id, making 14. The readers check the header and entry table with
 * ReadDirectory before walking the entries. WriteIcoFile writes the header, then all entries, then
 * all image bytes.
 */
#include "ui/icon_group.h"

#include "ui/byte_fields.h"

namespace Quarvel::UI {

namespace {

constexpr std::size_t kDirectorySize = 6;  // reserved, type (1 = icon), count
constexpr std::size_t kFileEntrySize = 16;
constexpr std::size_t kGroupEntrySize = 14;

// The directory header shared by both forms; false unless it is an icon directory.
bool ReadDirectory(std::string_view bytes, std::size_t entrySize, std::uint16_t& count) {
    std::uint16_t reserved = 1, type = 0;
    // The && chain stops at the first read that fails, so input shorter than the header is
    // rejected. A count of zero is rejected as well.
    return ReadLittleEndian(bytes, 0, reserved) && ReadLittleEndian(bytes, 2, type) &&
           ReadLittleEndian(bytes, 4, count) && reserved == 0 && type == 1 && count > 0 &&
           RangeInside(kDirectorySize, std::uint64_t{count} * entrySize, bytes.size());
}

void AppendDirectory(std::string& out, std::size_t count) {
    AppendLittleEndian(out, std::uint16_t{0});
    AppendLittleEndian(out, std::uint16_t{1});
    // The count is written as 16 bits, the width of the field.
    AppendLittleEndian(out, static_cast<std::uint16_t>(count));
}

// The fields common to both entry forms, in their shared order.
template <typename Entry>
void ReadEntryHead(std::string_view entry, Entry& out) {
    // ReadDirectory has already checked that the whole entry table fits, so each of these offsets
    // lies inside the entry. Byte 3, the reserved byte, is not read.
    ReadLittleEndian(entry, 0, out.width);
    ReadLittleEndian(entry, 1, out.height);
    ReadLittleEndian(entry, 2, out.colorCount);
    ReadLittleEndian(entry, 4, out.planes);
    ReadLittleEndian(entry, 6, out.bitCount);
}

void AppendEntryHead(std::string& out, const IconImage& image) {
    AppendLittleEndian(out, image.width);
    AppendLittleEndian(out, image.height);
    AppendLittleEndian(out, image.colorCount);
    // The reserved byte, written as zero.
    AppendLittleEndian(out, std::uint8_t{0});
    AppendLittleEndian(out, image.planes);
    AppendLittleEndian(out, image.bitCount);
    // The image size ends the shared head, so it sits at offset 8 in both forms.
    AppendLittleEndian(out, static_cast<std::uint32_t>(image.bytes.size()));
}

}  // namespace

bool ReadIcoFile(std::string_view file, std::vector<IconImage>& images) {
    images.clear();
    std::uint16_t count = 0;
    if (!ReadDirectory(file, kFileEntrySize, count)) return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        // The view runs to the end of the data, and the entry's fields are read from its first 16
        // bytes.
        const std::string_view entry = file.substr(kDirectorySize + i * kFileEntrySize);
        IconImage image;
        ReadEntryHead(entry, image);
        std::uint32_t size = 0, offset = 0;
        ReadLittleEndian(entry, 8, size);
        ReadLittleEndian(entry, 12, offset);
        // A zero-sized image, or one reaching past the end of the file, fails the whole read;
        // images keeps the entries read before it.
        if (size == 0 || !RangeInside(offset, size, file.size())) return false;
        image.bytes = std::string(file.substr(offset, size));
        images.push_back(std::move(image));
    }
    return true;
}

std::string WriteIcoFile(const std::vector<IconImage>& images) {
    std::string file;
    AppendDirectory(file, images.size());
    // The first image follows the header and all entries. With two images it starts at 6 + 16 × 2
    // = 38, and the second starts at 38 plus the first image's size.
    std::size_t offset = kDirectorySize + kFileEntrySize * images.size();
    for (const auto& image : images) {
        AppendEntryHead(file, image);
        AppendLittleEndian(file, static_cast<std::uint32_t>(offset));
        offset += image.bytes.size();
    }
    // The images are appended in entry order, so each one lands at the offset its entry gives.
    for (const auto& image : images) file += image.bytes;
    return file;
}

std::string WriteIconGroup(const std::vector<IconImage>& images, WORD firstIconId) {
    std::string group;
    AppendDirectory(group, images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        AppendEntryHead(group, images[i]);
        // Ids are consecutive: firstIconId 10 with three images gives 10, 11 and 12.
        AppendLittleEndian(group, static_cast<std::uint16_t>(firstIconId + i));
    }
    return group;
}

bool ReadIconGroup(std::string_view group, std::vector<IconGroupEntry>& entries) {
    entries.clear();
    std::uint16_t count = 0;
    if (!ReadDirectory(group, kGroupEntrySize, count)) return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::string_view raw = group.substr(kDirectorySize + i * kGroupEntrySize);
        IconGroupEntry entry;
        ReadEntryHead(raw, entry);
        ReadLittleEndian(raw, 8, entry.size);
        // Only the size and the id are taken; the image itself lives in the RT_ICON resource named
        // by the id.
        ReadLittleEndian(raw, 12, entry.iconId);
        entries.push_back(entry);
    }
    return true;
}

}  // namespace Quarvel::UI
