/*
 * Builds and parses the resource blob whose layout resource_blob.h describes, and turns resource
 * names into ResourceKey values. WriteResourceBlob computes every offset first, then writes the
 * header, the index, the name records and each resource's data in input order. ReadResourceBlob
 * checks the magic and the count, decodes each 20-byte entry, and checks its name records and data
 * range against the whole blob. It returns either the complete entry list or an empty one.
 */
#include "ui/resource_blob.h"

#include <charconv>

#include "common/text_convert.h"
#include "ui/byte_fields.h"
#include "ui/resource_codes.h"

namespace Quarvel::UI {

namespace {

// The explicit length of 8 keeps the embedded zero byte in the view; a plain literal would end the
// view at that byte.
constexpr std::string_view kMagic("NVRSRC\x01\x00", 8);
// 8 bytes of magic plus the 4-byte resource count.
constexpr std::size_t kHeaderSize = 12;
// Type 4, name 4, language 2, padding 2, data offset 4 and data size 4 bytes.
constexpr std::size_t kEntrySize = 20;
// When this bit is set in a key field, the low 31 bits are the blob offset of a name record rather
// than an id.
constexpr std::uint32_t kNameFlag = 0x80000000;

// Only a to z are changed, so bytes of non-ASCII UTF-8 pass through untouched.
std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// The 32-bit field that stands for `key`; names are written as records into `names`, whose
// records start at `namesStart` in the blob.
std::uint32_t KeyField(const ResourceKey& key, std::string& names, std::size_t namesStart) {
    if (key.IsId()) return key.Id();
    // With two resources, namesStart is 12 + 2 × 20 = 52, so the first name record gets the field
    // 0x80000000 | 52. A three-byte name makes that record 5 bytes long, so the next one starts at
    // 57.
    const auto field = static_cast<std::uint32_t>(kNameFlag | (namesStart + names.size()));
    AppendLittleEndian(names, static_cast<std::uint16_t>(key.Name().size()));
    names += key.Name();
    return field;
}

// An id must fit 16 bits, and a name record's 2-byte length and its text must both lie inside the
// blob. An empty name is refused; a ResourceKey built from empty text would count as the id 0.
bool ReadKey(std::string_view blob, std::uint32_t field, ResourceKey& key) {
    if ((field & kNameFlag) == 0) {
        if (field > 0xFFFF) return false;
        key = ResourceKey(static_cast<WORD>(field));
        return true;
    }
    const std::uint32_t at = field & ~kNameFlag;
    std::uint16_t length = 0;
    // The 2ULL makes the sum 64-bit, so it cannot wrap around in 32 bits.
    if (!ReadLittleEndian(blob, at, length) || !RangeInside(at + 2ULL, length, blob.size())) {
        return false;
    }
    if (length == 0) return false;
    // The stored text goes through the text constructor again, so a stored name such as "#129"
    // reads back as the id 129.
    key = ResourceKey(blob.substr(at + 2, length));
    return true;
}

}  // namespace

// "#" followed only by decimal digits, up to 65535, becomes that id. "#", "#12a", "#70000" or a
// sign after "#" fails these checks and is kept as text in capitals.
ResourceKey::ResourceKey(std::string_view name) {
    if (name.size() > 1 && name.front() == '#') {
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(name.data() + 1, name.data() + name.size(), value);
        if (error == std::errc() && end == name.data() + name.size() && value <= 0xFFFF) {
            id_ = static_cast<WORD>(value);
            return;
        }
    }
    name_ = AsciiUpper(name);
}

// Converting to UTF-8 first makes both constructors apply the same "#" and capitals rules.
ResourceKey::ResourceKey(std::u16string_view name)
    : ResourceKey(std::string_view(Utf16ToUtf8(name))) {}

std::string WriteResourceBlob(const std::vector<PackedResource>& resources) {
    const std::size_t namesStart = kHeaderSize + kEntrySize * resources.size();
    std::string index;
    std::string names;
    std::vector<std::uint32_t> keyFields;
    for (const auto& resource : resources) {
        keyFields.push_back(KeyField(resource.type, names, namesStart));
        keyFields.push_back(KeyField(resource.name, names, namesStart));
    }
    // Data starts only after all name records, so the total size of the names must be known before
    // any data offset is written; hence the two loops.
    std::size_t dataAt = namesStart + names.size();
    for (std::size_t i = 0; i < resources.size(); ++i) {
        AppendLittleEndian(index, keyFields[2 * i]);
        AppendLittleEndian(index, keyFields[2 * i + 1]);
        AppendLittleEndian(index, resources[i].language);
        // The two padding bytes after the language.
        AppendLittleEndian(index, std::uint16_t{0});
        AppendLittleEndian(index, static_cast<std::uint32_t>(dataAt));
        AppendLittleEndian(index, static_cast<std::uint32_t>(resources[i].data.size()));
        dataAt += resources[i].data.size();
    }
    // Header, index, names and data are joined in the order the offsets above assume.
    std::string blob(kMagic);
    AppendLittleEndian(blob, static_cast<std::uint32_t>(resources.size()));
    blob += index;
    blob += names;
    for (const auto& resource : resources) blob += resource.data;
    return blob;
}

DWORD ReadResourceBlob(std::string_view blob, std::vector<ResourceEntry>& entries) {
    entries.clear();
    std::uint32_t count = 0;
    // The count must leave room for its whole index. For example, a 100-byte blob allows at most
    // (100 - 12) / 20 = 4 entries. This test runs only after the count was read at offset 8.
    if (!blob.starts_with(kMagic) || !ReadLittleEndian(blob, 8, count) ||
        count > (blob.size() - kHeaderSize) / kEntrySize) {
        return ERROR_BAD_EXE_FORMAT;
    }
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view raw = blob.substr(kHeaderSize + i * kEntrySize, kEntrySize);
        std::uint32_t type = 0, name = 0;
        ResourceEntry entry{ResourceKey(WORD{0}), ResourceKey(WORD{0})};
        // The count check keeps every raw slice 20 bytes long, so these reads go unchecked. The
        // two padding bytes at offset 10 are never read.
        ReadLittleEndian(raw, 0, type);
        ReadLittleEndian(raw, 4, name);
        ReadLittleEndian(raw, 8, entry.language);
        ReadLittleEndian(raw, 12, entry.offset);
        ReadLittleEndian(raw, 16, entry.size);
        // One bad entry discards every entry read so far, so callers get either the whole index or
        // nothing.
        if (!ReadKey(blob, type, entry.type) || !ReadKey(blob, name, entry.name) ||
            !RangeInside(entry.offset, entry.size, blob.size())) {
            entries.clear();
            return ERROR_BAD_EXE_FORMAT;
        }
        entries.push_back(std::move(entry));
    }
    return ERROR_SUCCESS;
}

}  // namespace Quarvel::UI
