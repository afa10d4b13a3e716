// The PE version-resource reader against files from the writer, whole, cut short and damaged.
#include <gtest/gtest.h>

#include <cstring>

#include "system/pe_version_reader.h"
#include "system/pe_version_writer.h"

namespace Quarvel::System {
namespace {

// The FileVersion string "x" differs from the fixed version, so any version read back comes from
// the fixed record, not from the string table.
PeVersionContent Content(PeMachine machine, FourPartVersion file, FourPartVersion product) {
    PeVersionContent content;
    content.machine = machine;
    content.fileVersion = file;
    content.productVersion = product;
    content.strings = {{u"CompanyName", u"Norvale"}, {u"FileVersion", u"x"}};
    return content;
}

// Reads the version block and then its fixed record. block is filled only when the read succeeds,
// and a block with no valid fixed record gives ERROR_INVALID_DATA.
DWORD Read(const std::string& file, VS_FIXEDFILEINFO* info, std::string* block = nullptr) {
    std::string found;
    const DWORD rc = ReadVersionResource(MemoryByteSource(file), &found);
    if (rc != ERROR_SUCCESS) return rc;
    if (block) *block = found;
    return FindFixedFileInfo(found, info) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

TEST(PeVersionTest, WrittenVersionsReadBack) {
    struct Case {
        PeMachine machine;
        FourPartVersion file;
        FourPartVersion product;
    };
    // The cases include every part at 65535 and all parts at 0, and file and product versions that
    // differ. In VS_FIXEDFILEINFO each MS and LS word holds two 16-bit parts.
    const Case cases[] = {
        {PeMachine::I386, {6, 1, 7601, 17514}, {6, 1, 7601, 17514}},
        {PeMachine::Amd64, {10, 0, 19041, 2364}, {10, 0, 19041, 2364}},
        {PeMachine::I386, {1, 0, 2, 8}, {2, 5, 0, 0}},
        {PeMachine::Amd64, {65535, 65535, 65535, 65535}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        VS_FIXEDFILEINFO info{};
        ASSERT_EQ(Read(BuildVersionedPe(Content(c.machine, c.file, c.product)), &info),
                  ERROR_SUCCESS);
        EXPECT_EQ(info.dwSignature, VS_FFI_SIGNATURE);
        EXPECT_EQ(info.dwFileVersionMS, VersionHigh(c.file));
        EXPECT_EQ(info.dwFileVersionLS, VersionLow(c.file));
        EXPECT_EQ(info.dwProductVersionMS, VersionHigh(c.product));
        EXPECT_EQ(info.dwProductVersionLS, VersionLow(c.product));
    }
}

// A file cut anywhere either fails or still yields exactly the resource it held.
TEST(PeVersionTest, ACutFileNeverYieldsOtherBytes) {
    const std::string whole =
        BuildVersionedPe(Content(PeMachine::I386, {1, 2, 3, 4}, {1, 2, 3, 4}));
    std::string expected;
    VS_FIXEDFILEINFO info{};
    ASSERT_EQ(Read(whole, &info, &expected), ERROR_SUCCESS);
    // Every prefix from 0 bytes up to one byte short is tried. Failing is allowed, but a success
    // must give the same block as the whole file.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        std::string block;
        const DWORD rc = ReadVersionResource(MemoryByteSource(whole.substr(0, size)), &block);
        if (rc == ERROR_SUCCESS) {
            EXPECT_EQ(block, expected) << "cut at " << size;
        }
    }
}

// Both helpers copy the value in host byte order at a byte offset; they need no alignment.
void Put16(std::string& file, std::size_t at, std::uint16_t v) {
    std::memcpy(file.data() + at, &v, sizeof v);
}
void Put32(std::string& file, std::size_t at, std::uint32_t v) {
    std::memcpy(file.data() + at, &v, sizeof v);
}

// Offsets in the writer's PE32 layout: headers at 0x40, optional header at 0x58, the section
// header at 0x138, the resource tree at 0x200 and the VS_VERSIONINFO block at 0x258.
TEST(PeVersionTest, DamagedFilesFail) {
    struct Case {
        const char* name;
        void (*damage)(std::string&);
        DWORD expected;
    };
    // The expected code shows which stage must stop. ERROR_BAD_EXE_FORMAT comes from headers and
    // data placement, ERROR_RESOURCE_DATA_NOT_FOUND from the resource directory and section
    // mapping, and the type and name errors from the tree levels. ERROR_INVALID_DATA comes from
    // parsing the block.
    const Case cases[] = {
        {"no MZ", [](std::string& f) { f[0] = 'X'; }, ERROR_BAD_EXE_FORMAT},
        {"PE header past the end", [](std::string& f) { Put32(f, 0x3C, 0xFFFFFFF0); },
         ERROR_BAD_EXE_FORMAT},
        {"no PE signature", [](std::string& f) { f[0x41] = 'X'; }, ERROR_BAD_EXE_FORMAT},
        {"unknown optional header", [](std::string& f) { Put16(f, 0x58, 0x107); },
         ERROR_BAD_EXE_FORMAT},
        {"optional header too short", [](std::string& f) { Put16(f, 0x54, 40); },
         ERROR_BAD_EXE_FORMAT},
        {"too many sections", [](std::string& f) { Put16(f, 0x46, 97); }, ERROR_BAD_EXE_FORMAT},
        {"no resource directory", [](std::string& f) { Put32(f, 0xB4, 2); },
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"resource address 0", [](std::string& f) { Put32(f, 0xC8, 0); },
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"resources outside every section", [](std::string& f) { Put32(f, 0xC8, 0x9000); },
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"section data past the end", [](std::string& f) { Put32(f, 0x14C, 0x7FFFFFFF); },
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"no version type", [](std::string& f) { Put32(f, 0x210, 3); },
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"entry counts beyond the section",
         [](std::string& f) {
             // With both counts at 0xFFFF, 131,070 entries would reach past the section; the
             // expected result is still "type not found".
             Put16(f, 0x20C, 0xFFFF);
             Put16(f, 0x20E, 0xFFFF);
             Put32(f, 0x210, 3);
         },
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"type entry not a directory", [](std::string& f) { Put32(f, 0x214, 0x18); },
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"names directory far outside", [](std::string& f) { Put32(f, 0x214, 0xFFFFFFFF); },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"names directory is the root again", [](std::string& f) { Put32(f, 0x214, 0x80000000); },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"name 2 instead of 1", [](std::string& f) { Put32(f, 0x228, 2); },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"language entry is a directory", [](std::string& f) { Put32(f, 0x244, 0x80000048); },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"data outside every section", [](std::string& f) { Put32(f, 0x248, 0x40000000); },
         ERROR_BAD_EXE_FORMAT},
        {"data larger than its section", [](std::string& f) { Put32(f, 0x24C, 0x1000); },
         ERROR_BAD_EXE_FORMAT},
        {"data larger than any version resource",
         [](std::string& f) { Put32(f, 0x24C, 0x7FFFFFFF); }, ERROR_BAD_EXE_FORMAT},
        {"block longer than the resource", [](std::string& f) { Put16(f, 0x258, 0xFFFF); },
         ERROR_INVALID_DATA},
        {"no fixed record", [](std::string& f) { Put16(f, 0x25A, 0); }, ERROR_INVALID_DATA},
        {"other key", [](std::string& f) { f[0x25E] = 'W'; }, ERROR_INVALID_DATA},
        {"wrong signature", [](std::string& f) { Put32(f, 0x280, 0xFEEF04BE); },
         ERROR_INVALID_DATA},
    };
    const std::string sound =
        BuildVersionedPe(Content(PeMachine::I386, {1, 2, 3, 4}, {1, 2, 3, 4}));
    VS_FIXEDFILEINFO info{};
    // The undamaged file must read first, so each failure below comes from its damage alone.
    ASSERT_EQ(Read(sound, &info), ERROR_SUCCESS);
    for (const Case& c : cases) {
        // A fresh copy for each case, so damages never add up.
        std::string file = sound;
        c.damage(file);
        EXPECT_EQ(Read(file, &info), c.expected) << c.name;
    }
}

// A valid text has one to four decimal parts of at most 65535, with missing parts set to 0. The
// cases reject a part over 65535, a fifth part, an empty part, any other character, and empty
// text.
TEST(PeVersionTest, VersionTexts) {
    struct Case {
        const char* text;
        bool valid;
        FourPartVersion version;
    };
    const Case cases[] = {
        {"6.1.7601.17514", true, {6, 1, 7601, 17514}},
        {"2", true, {2, 0, 0, 0}},
        {"1.2.3", true, {1, 2, 3, 0}},
        {"65535.0.0.0", true, {65535, 0, 0, 0}},
        {"65536.0", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1..2", false, {}},
        {"v1.2", false, {}},
        {"1.2 ", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        FourPartVersion version{9, 9, 9, 9};
        EXPECT_EQ(ParseFourPartVersion(c.text, &version), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(version, c.version) << c.text;
        }
    }
}

}  // namespace
}  // namespace Quarvel::System
