/*
 * Builds a small DLL image in memory whose only content is a version resource, and parses and
 * formats dotted four-part versions. VersionNode writes one length-prefixed node and patches its
 * length in afterwards. VersionInfoBlock nests the string table, StringFileInfo and VarFileInfo
 * under a VS_VERSION_INFO root that holds FixedInfo's record. ResourceSection wraps the block in a
 * one-path type, name and language tree. BuildVersionedPe writes the headers and a single .rsrc
 * section at file offset 0x200 and RVA 0x1000, in the layout that ReadVersionResource walks.
 */
#include "system/pe_version_writer.h"

#include <algorithm>
#include <charconv>

namespace Quarvel::System {

namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kNewHeaderOffset = 0x40;
constexpr std::uint32_t kResourceRva = 0x1000;

// Works only for power-of-two alignments. For example, AlignUp(0x300, 0x200) gives 0x400.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

// Little-endian output.
class Bytes {
  public:
    void U8(std::uint8_t v) { data_.push_back(static_cast<char>(v)); }
    void U16(std::uint16_t v) {
        U8(v & 0xFF);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void U64(std::uint64_t v) {
        U32(v & 0xFFFFFFFF);
        U32(v >> 32);
    }
    // Writes UTF-16 code units and a zero terminator.
    void Text(std::u16string_view text) {
        for (char16_t c : text) U16(c);
        U16(0);
    }
    void Append(const std::string& bytes) { data_ += bytes; }
    // Only grows the buffer; a smaller size leaves it as it is.
    void PadTo(std::size_t size) { data_.resize(std::max(data_.size(), size), '\0'); }
    void Align4() { PadTo(AlignUp(static_cast<std::uint32_t>(data_.size()), 4)); }
    // Patches bytes already written, so at + 1 must be below Size().
    void SetU16(std::size_t at, std::uint16_t v) {
        data_[at] = static_cast<char>(v & 0xFF);
        data_[at + 1] = static_cast<char>(v >> 8);
    }
    std::size_t Size() const { return data_.size(); }
    std::string Take() { return std::move(data_); }

  private:
    std::string data_;
};

// One node of a version resource: length, value length, type, key, value, children.
std::string VersionNode(std::u16string_view key, std::uint16_t type, const std::string& value,
                        std::uint16_t valueLength, const std::vector<std::string>& children) {
    // The length is written as 0 first and patched once the children are in. It counts up to the
    // end of the last child, with no trailing padding.
    Bytes node;
    node.U16(0);
    node.U16(valueLength);
    node.U16(type);
    node.Text(key);
    // For "VS_VERSION_INFO", the key ends at 38 and is padded to 40, which is
    // kFixedFileInfoOffset, where the reader looks for the record.
    node.Align4();
    node.Append(value);
    for (const std::string& child : children) {
        node.Align4();
        node.Append(child);
    }
    node.SetU16(0, static_cast<std::uint16_t>(node.Size()));
    return node.Take();
}

// Thirteen DWORDs, 52 bytes, in VS_FIXEDFILEINFO field order.
std::string FixedInfo(const PeVersionContent& content) {
    Bytes info;
    info.U32(VS_FFI_SIGNATURE);
    info.U32(VS_FFI_STRUCVERSION);
    info.U32(VersionHigh(content.fileVersion));
    info.U32(VersionLow(content.fileVersion));
    info.U32(VersionHigh(content.productVersion));
    info.U32(VersionLow(content.productVersion));
    info.U32(0x3F);        // flags mask
    info.U32(0);           // flags
    info.U32(0x00040004);  // VOS_NT_WINDOWS32
    info.U32(2);           // VFT_DLL
    info.U32(0);           // subtype
    // The file date is two DWORDs, both zero.
    info.U32(0);           // date
    info.U32(0);
    return info.Take();
}

std::string VersionInfoBlock(const PeVersionContent& content) {
    std::vector<std::string> strings;
    // The value length of a string counts UTF-16 units including the terminator. For example,
    // "1.0" gives 4.
    for (const auto& [name, text] : content.strings) {
        Bytes value;
        value.Text(text);
        strings.push_back(
            VersionNode(name, 1, value.Take(), static_cast<std::uint16_t>(text.size() + 1), {}));
    }
    // The key is language 0409 with code page 0x04B0, which is 1200, matching the Translation pair
    // written below.
    const std::string table = VersionNode(u"040904B0", 1, {}, 0, strings);
    const std::string stringInfo = VersionNode(u"StringFileInfo", 1, {}, 0, {table});
    Bytes translation;
    translation.U16(0x0409);
    translation.U16(1200);
    // A binary value (type 0) of 4 bytes: the language word, then the code-page word.
    const std::string var = VersionNode(u"Translation", 0, translation.Take(), 4, {});
    const std::string varInfo = VersionNode(u"VarFileInfo", 1, {}, 0, {var});
    return VersionNode(u"VS_VERSION_INFO", 0, FixedInfo(content), sizeof(VS_FIXEDFILEINFO),
                       {stringInfo, varInfo});
}

// The resource tree: type 16 → name 1 → language 0409 → the block.
std::string ResourceSection(const std::string& block) {
    // Each directory is a 16-byte header plus one 8-byte entry, 0x18 in all. That places names at
    // 0x18, languages at 0x30, the 16-byte data entry at 0x48 and the block at 0x58.
    constexpr std::uint32_t kNames = 0x18, kLanguages = 0x30, kData = 0x48, kBlock = 0x58;
    Bytes rsrc;
    auto directory = [&rsrc](std::uint32_t id, std::uint32_t target) {
        rsrc.U32(0);  // characteristics
        rsrc.U32(0);  // time stamp
        rsrc.U32(0);  // version
        rsrc.U16(0);  // named entries
        rsrc.U16(1);  // id entries
        rsrc.U32(id);
        rsrc.U32(target);
    };
    // The first two levels carry the subdirectory flag; the language entry points at the leaf data
    // entry.
    directory(16, 0x80000000u | kNames);
    directory(1, 0x80000000u | kLanguages);
    directory(0x0409, kData);
    // Directory offsets are relative to the section, but the data entry needs an absolute RVA:
    // 0x1000 + 0x58 = 0x1058.
    rsrc.U32(kResourceRva + kBlock);
    rsrc.U32(static_cast<std::uint32_t>(block.size()));
    rsrc.U32(0);
    rsrc.U32(0);
    rsrc.Append(block);
    return rsrc.Take();
}

}  // namespace

std::string BuildVersionedPe(const PeVersionContent& content) {
    // Only Amd64 gets the PE32+ layout; every other machine value gets PE32.
    const bool plus = content.machine == PeMachine::Amd64;
    const std::string rsrc = ResourceSection(VersionInfoBlock(content));
    const auto rsrcSize = static_cast<std::uint32_t>(rsrc.size());
    const std::uint32_t rawSize = AlignUp(rsrcSize, kFileAlignment);
    // The fixed part is 96 bytes for PE32 or 112 for PE32+, plus 16 directories of 8 bytes each.
    const std::uint16_t optionalSize = plus ? 240 : 224;

    Bytes pe;
    pe.U16(0x5A4D);  // "MZ"
    // e_lfanew points to 0x40, straight after the 64-byte DOS header, with no stub in between.
    pe.PadTo(0x3C);
    pe.U32(kNewHeaderOffset);
    pe.PadTo(kNewHeaderOffset);
    pe.U32(0x00004550);  // "PE\0\0"
    pe.U16(plus ? 0x8664 : 0x014C);
    pe.U16(1);  // sections
    pe.U32(0);  // time stamp
    pe.U32(0);  // symbol table
    pe.U32(0);  // symbols
    pe.U16(optionalSize);
    pe.U16(plus ? 0x2022 : 0x2102);  // executable DLL; large-address-aware or 32-bit machine

    pe.U16(plus ? 0x20B : 0x10B);
    pe.U8(14);  // linker version
    pe.U8(0);
    pe.U32(0);        // code
    pe.U32(rawSize);  // initialised data
    pe.U32(0);        // uninitialised data
    pe.U32(0);        // entry point
    // The base of code is also set to the resource RVA. PE32 adds a base-of-data field and a
    // 32-bit image base, while PE32+ has a 64-bit image base only.
    pe.U32(kResourceRva);
    if (plus) {
        pe.U64(0x180000000);
    } else {
        pe.U32(kResourceRva);  // base of data
        pe.U32(0x10000000);
    }
    pe.U32(kSectionAlignment);
    pe.U32(kFileAlignment);
    // The six words are the OS version 5.1, the image version 0.0 and the subsystem version 5.1.
    for (std::uint16_t v : {5, 1, 0, 0, 5, 1}) pe.U16(v);  // OS, image, subsystem versions
    pe.U32(0);                                             // Win32 version
    // SizeOfImage: for example, 0x300 bytes of resources give 0x1000 + 0x1000 = 0x2000.
    pe.U32(kResourceRva + AlignUp(rsrcSize, kSectionAlignment));
    // The headers end at 0x170 for PE32+ and 0x160 for PE32, so both fit within 0x200.
    pe.U32(kFileAlignment);  // headers
    pe.U32(0);               // checksum
    pe.U16(2);               // Windows GUI subsystem
    pe.U16(0x0140);          // dynamic base, NX compatible
    // Stack reserve and commit, then heap reserve and commit, each 64-bit wide in PE32+.
    for (std::uint32_t v : {0x100000u, 0x1000u, 0x100000u, 0x1000u}) {
        if (plus) {
            pe.U64(v);
        } else {
            pe.U32(v);
        }
    }
    pe.U32(0);   // loader flags
    pe.U32(16);  // data directories
    // Only directory 2, the resource directory, is filled in; the other 15 are zero.
    for (std::uint32_t i = 0; i < 16; ++i) {
        pe.U32(i == 2 ? kResourceRva : 0);
        pe.U32(i == 2 ? rsrcSize : 0);
    }

    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    for (char c : name) pe.U8(static_cast<std::uint8_t>(c));
    // The virtual size is the exact resource size, while the raw size is rounded to the file
    // alignment. The raw data starts at 0x200.
    pe.U32(rsrcSize);
    pe.U32(kResourceRva);
    pe.U32(rawSize);
    pe.U32(kFileAlignment);
    pe.U32(0);
    pe.U32(0);
    pe.U16(0);
    pe.U16(0);
    pe.U32(0x40000040);  // initialised data, readable

    // The file ends at 0x200 + rawSize, so the section's raw data is fully present in the file.
    pe.PadTo(kFileAlignment);
    pe.Append(rsrc);
    pe.PadTo(kFileAlignment + rawSize);
    return pe.Take();
}

// Fewer than four parts are allowed, and the missing ones stay 0: "1.2.3" gives {1,2,3,0}. A part
// with more than 16 bits, a fifth part, "1..2", "1." or empty text fails.
bool ParseFourPartVersion(std::string_view text, FourPartVersion* version) {
    FourPartVersion parsed{};
    std::size_t part = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (true) {
        unsigned value = 0;
        const auto [next, ec] = std::from_chars(p, end, value);
        // from_chars accepts no sign or space, so next == p catches an empty or non-digit part. An
        // overflow sets ec.
        if (ec != std::errc() || next == p || value > 0xFFFF) return false;
        parsed[part++] = static_cast<std::uint16_t>(value);
        p = next;
        if (p == end) break;
        // After the fourth part, any further character fails, as does any separator other than a
        // dot.
        if (*p != '.' || part == parsed.size()) return false;
        ++p;
    }
    *version = parsed;
    return true;
}

std::string FormatFourPartVersion(const FourPartVersion& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

}  // namespace Quarvel::System
