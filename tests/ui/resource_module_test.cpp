/*
 * Tests the resource reader against 64-bit ELF images built in memory. A blob from
 * WriteResourceBlob is placed in the named resource section among other sections, written to a
 * temporary file and loaded. Resources are looked up by id and by name in any case, strings are
 * read from their 16-string blocks, and icon groups come back as ICO files. Damaged files, cut
 * short or with one field overwritten at offsets the image builder reports, must be refused with
 * the expected error and leave the module empty. PageResources turns a loaded module into the
 * server's lookup table and leaves strings and icons out.
 */
#include "ui/resource_module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "common/last_error.h"
#include "elf_image.h"
#include "ui/icon_group.h"
#include "ui/page_resources.h"
#include "ui/string_block.h"

namespace Quarvel::UI {
namespace {

using Testing::ElfImage;
using Testing::MakeElfImage;
using Testing::PutLittleEndian;

// Two images whose bytes differ in length. They are both packed into the group and used as the
// expected result.
std::vector<IconImage> TwoIconImages() {
    return {{16, 16, 0, 1, 32, "png image of 16"}, {32, 32, 0, 1, 32, "png image of 32, longer"}};
}

// The resources a program carries, in the shapes the packer writes.
std::vector<PackedResource> ProgramLikeResources() {
    // Strings are packed 16 to a block, so 101 and 102 land in slots 5 and 6 of the block for
    // 96-111. Every other slot stays empty.
    std::array<std::u16string, 16> block;  // ids 96-111
    block[101 % 16] = u"关于...";
    block[102 % 16] = u"Norvale银行网银助手";
    const auto images = TwoIconImages();
    // Page files use named types and names, while strings and icons use numeric ones. Group 128
    // refers to icon ids 1 and 2, starting from the id given to WriteIconGroup.
    return {
        {RT_HTML, WORD{129}, kResourceLanguage, "<html>page</html>"},
        {ResourceKey("CSS"), ResourceKey("CSS.CSS"), kResourceLanguage, "body{}"},
        {ResourceKey("IMAGES"), ResourceKey("UKEY.GIF"), kResourceLanguage, "GIF89a"},
        {RT_STRING, StringBlockId(101), kResourceLanguage, WriteStringBlock(block)},
        {RT_ICON, WORD{1}, kResourceLanguage, images[0].bytes},
        {RT_ICON, WORD{2}, kResourceLanguage, images[1].bytes},
        {RT_GROUP_ICON, WORD{128}, kResourceLanguage, WriteIconGroup(images, 1)},
    };
}

// The resource section is second of three, so its header and data offsets are index 1 of the
// image's lists.
ElfImage ProgramImage(const std::vector<PackedResource>& resources) {
    return MakeElfImage({{".text", std::string(40, '\x90')},
                         {std::string(kResourceSectionName), WriteResourceBlob(resources)},
                         {".comment", "compiler"}});
}

// Loads the image through a real file, as a program file is read.
class ProgramFile {
  public:
    // mkstemp makes a unique file name. Its descriptor is closed at once, the bytes are written
    // through a stream, and the destructor deletes the file.
    explicit ProgramFile(const std::string& bytes) {
        char pattern[] = "/tmp/resource_module_test_XXXXXX";
        const int fd = ::mkstemp(pattern);
        path_ = pattern;
        ::close(fd);
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~ProgramFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The file is deleted when this returns, yet the tests still read resources from the module. Load
// must therefore keep what it needs.
ResourceModule LoadedModule(const std::vector<PackedResource>& resources) {
    ResourceModule module;
    ProgramFile file(ProgramImage(resources).bytes);
    EXPECT_EQ(module.Load(file.Path()), ERROR_SUCCESS);
    return module;
}

TEST(ResourceModule, FindsResourcesByIdAndByNameWithoutRegardToCase) {
    const ResourceModule module = LoadedModule(ProgramLikeResources());
    struct Case {
        ResourceKey name;
        ResourceKey type;
        std::optional<std::string> data;
        DWORD error;
    };
    // "#129" names the numeric id 129, and names and types match in any case. A missing type and a
    // missing name give different errors. "CSS.CS", a prefix of a stored name, is no match.
    const Case cases[] = {
        {WORD{129}, RT_HTML, "<html>page</html>", 0},
        {u"#129", RT_HTML, "<html>page</html>", 0},
        {u"css.css", u"css", "body{}", 0},
        {u"Ukey.Gif", u"Images", "GIF89a", 0},
        {WORD{130}, RT_HTML, std::nullopt, ERROR_RESOURCE_NAME_NOT_FOUND},
        {u"CSS.CSS", u"JS", std::nullopt, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {u"CSS.CS", u"CSS", std::nullopt, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.value_or("(absent)"));
        // The last error is cleared first, so the value checked can only come from this lookup.
        SetLastError(0);
        const ResourceEntry* found = module.FindResource(c.name, c.type);
        ASSERT_EQ(found != nullptr, c.data.has_value());
        if (found != nullptr) {
            EXPECT_EQ(module.LoadResource(*found), *c.data);
            EXPECT_EQ(module.SizeofResource(*found), c.data->size());
        } else {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST(ResourceModule, LoadsStringsFromTheirBlock) {
    const ResourceModule module = LoadedModule(ProgramLikeResources());
    // 100 and 103 fall in the packed block but in empty slots. 200 lies in a block that was never
    // packed. Both read as empty strings.
    const std::pair<UINT, std::u16string> cases[] = {
        {101, u"关于..."}, {102, u"Norvale银行网银助手"},
        {100, u""},                     // same block, no text
        {103, u""},        {200, u""},  // no such block
    };
    for (const auto& [id, text] : cases) EXPECT_EQ(module.LoadString(id), text) << id;
}

TEST(ResourceModule, LoadsTheIconGroupAsAnIcoFile) {
    const ResourceModule module = LoadedModule(ProgramLikeResources());
    // The result must equal writing the two images directly as an ICO file.
    const std::string ico = module.LoadIcon(128);
    EXPECT_EQ(ico, WriteIcoFile(TwoIconImages()));
    std::vector<IconImage> images;
    ASSERT_TRUE(ReadIcoFile(ico, images));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1].width, 32);
    EXPECT_EQ(images[1].bytes, "png image of 32, longer");
    // 129 exists only as an HTML resource, not as an icon group, so nothing is built.
    EXPECT_EQ(module.LoadIcon(129), "");
}

TEST(ResourceModule, DamagedProgramFilesAreRefused) {
    const std::vector<PackedResource> resources = ProgramLikeResources();
    const ElfImage good = ProgramImage(resources);
    // These offsets come from the builder, so each case overwrites exactly one field of an
    // otherwise valid file.
    const std::uint64_t rsrcHeader = good.headerOffsets[1];
    const std::uint64_t blob = good.dataOffsets[1];
    const std::uint64_t size = good.bytes.size();
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        DWORD error;
    };
    // File-header fields sit at 0x28 (section table offset), 0x3A (entry size), 0x3C (count) and
    // 0x3E (name table index), and 0x18 and 0x20 in a section header hold offset and size. The
    // blob is taken to hold a count at byte 8 and 20-byte index entries from byte 12. A section
    // name outside the name table, or no resource section at all, reads as no resources rather
    // than a bad format.
    const Case cases[] = {
        {"not a program", [](std::string& b) { b = "#!/bin/sh\necho resources\n"; },
         ERROR_BAD_EXE_FORMAT},
        {"cut inside the file header", [](std::string& b) { b.resize(40); }, ERROR_BAD_EXE_FORMAT},
        {"a 32-bit program", [](std::string& b) { b[4] = 1; }, ERROR_BAD_EXE_FORMAT},
        {"section table cut short", [&](std::string& b) { b.resize(good.sectionTableOffset + 70); },
         ERROR_BAD_EXE_FORMAT},
        {"section table past the end",
         [&](std::string& b) { PutLittleEndian(b, 0x28, size + 8, 8); }, ERROR_BAD_EXE_FORMAT},
        {"more sections than the file holds",
         [](std::string& b) { PutLittleEndian(b, 0x3C, 0xFF00, 2); }, ERROR_BAD_EXE_FORMAT},
        {"section entries too small", [](std::string& b) { PutLittleEndian(b, 0x3A, 40, 2); },
         ERROR_BAD_EXE_FORMAT},
        {"name table index out of range", [](std::string& b) { PutLittleEndian(b, 0x3E, 90, 2); },
         ERROR_BAD_EXE_FORMAT},
        {"resource section offset past the end",
         [&](std::string& b) { PutLittleEndian(b, rsrcHeader + 0x18, size + 1, 8); },
         ERROR_BAD_EXE_FORMAT},
        {"resource section size past the end",
         [&](std::string& b) { PutLittleEndian(b, rsrcHeader + 0x20, ~0ULL - 4, 8); },
         ERROR_BAD_EXE_FORMAT},
        {"section name past the name table",
         [&](std::string& b) { PutLittleEndian(b, rsrcHeader, 0xFFFFFF, 4); },
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"blob with a wrong magic", [&](std::string& b) { b[blob] = 'X'; }, ERROR_BAD_EXE_FORMAT},
        {"blob counting more entries than it holds",
         [&](std::string& b) { PutLittleEndian(b, blob + 8, 4000, 4); }, ERROR_BAD_EXE_FORMAT},
        {"blob index with data outside the blob",
         [&](std::string& b) { PutLittleEndian(b, blob + 12 + 20 * 2 + 12, 0x7FFF0000, 4); },
         ERROR_BAD_EXE_FORMAT},
        {"blob index with data running past the blob",
         [&](std::string& b) { PutLittleEndian(b, blob + 12 + 20 * 6 + 16, 0xFFFFFFF0, 4); },
         ERROR_BAD_EXE_FORMAT},
        {"blob index with a type name outside the blob",
         [&](std::string& b) { PutLittleEndian(b, blob + 12 + 20 * 1, 0x8FFFFFFF, 4); },
         ERROR_BAD_EXE_FORMAT},
        {"blob index with an id above 16 bits",
         [&](std::string& b) { PutLittleEndian(b, blob + 12 + 4, 0x10000, 4); },
         ERROR_BAD_EXE_FORMAT},
        {"no resource section",
         [&](std::string& b) {
             b = MakeElfImage({{".text", "code"}}).bytes;
         },
         ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good.bytes;
        c.damage(bytes);
        ProgramFile file(bytes);
        ResourceModule module;
        EXPECT_EQ(module.Load(file.Path()), c.error);
        // After a failed load the module holds nothing. A lookup returns null and sets
        // ERROR_RESOURCE_DATA_NOT_FOUND, not the name or type errors of a loaded module.
        EXPECT_FALSE(module.IsLoaded());
        EXPECT_TRUE(module.Resources().empty());
        EXPECT_EQ(module.FindResource(WORD{129}, RT_HTML), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
        EXPECT_EQ(module.LoadString(101), u"");
    }

    ResourceModule module;
    // A missing file has its own error, apart from a file in a bad format.
    EXPECT_EQ(module.Load("/nonexistent/norvale"), ERROR_FILE_NOT_FOUND);
}

// Each case swaps one resource of the program-like set for a damaged one. The file still loads,
// and only the damaged kind reads as empty.
TEST(ResourceModule, DamagedStringsAndIconsLoadAsNothing) {
    const auto images = TwoIconImages();
    struct Case {
        const char* what;
        PackedResource replacement;  // takes the place of the resource of the same type and name
    };
    // Block 7 holds ids 96-111, so slot 5 is id 101, the string checked below.
    std::array<std::u16string, 16> block;
    block[5] = u"关于...";
    // Five empty strings, then the length of the sixth and two of its four bytes.
    const std::string cutBlock = WriteStringBlock(block).substr(0, 5 * 2 + 2 + 4);
    std::string shortGroup = WriteIconGroup(images, 1);
    shortGroup.resize(shortGroup.size() - 1);
    // One extra byte in the second image makes the group record a size that no longer matches the
    // packed icon 2.
    auto wrongSizes = images;
    wrongSizes[1].bytes += "!";
    const Case cases[] = {
        {"string block cut inside the text", {RT_STRING, WORD{7}, 2052, cutBlock}},
        {"icon group cut short", {RT_GROUP_ICON, WORD{128}, 2052, shortGroup}},
        {"icon group naming a missing image",
         {RT_GROUP_ICON, WORD{128}, 2052, WriteIconGroup(images, 7)}},
        {"icon group with a wrong image size",
         {RT_GROUP_ICON, WORD{128}, 2052, WriteIconGroup(wrongSizes, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto resources = ProgramLikeResources();
        for (auto& resource : resources) {
            if (resource.type == c.replacement.type && resource.name == c.replacement.name) {
                resource = c.replacement;
            }
        }
        const ResourceModule module = LoadedModule(resources);
        // A string case must empty LoadString(101) and keep the icon. Every other case must do the
        // reverse.
        const bool stringsDamaged = c.replacement.type == ResourceKey(RT_STRING);
        EXPECT_EQ(module.LoadString(101).empty(), stringsDamaged);
        EXPECT_EQ(module.LoadIcon(128).empty(), !stringsDamaged);
    }
}

TEST(PageResources, PageFilesAreFoundAtTheirPathsInAnyCase) {
    const std::pair<std::string, std::string> files[] = {
        {"index.html", "<html>page</html>"},   {"css/css.css", "body{}"},
        {"css/jquery-1.8.3.min.js", "jQuery"}, {"images/UKEY.gif", "GIF89a"},
        {"images/nav/nav1.jpg", "JFIF"},       {"favicon.ico", "icon"},
    };
    std::vector<PackedResource> resources;
    // PageFileResource packs each file under its path. PageResources then serves index.html as
    // /129 and every other file under its own path.
    for (const auto& [path, bytes] : files) resources.push_back(PageFileResource(path, bytes));
    const ResourceTable table = PageResources(LoadedModule(resources));

    const Resource* page = table.Find("/129");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bytes, "<html>page</html>");
    EXPECT_EQ(page->contentType, "text/html; charset=utf-8");
    for (const auto& [path, bytes] : files) {
        if (path == "index.html") continue;
        std::string upper = path;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Each file is asked for both as written and in upper case.
        for (const std::string& asked : {path, upper}) {
            const Resource* found = table.Find("/" + asked);
            ASSERT_NE(found, nullptr) << asked;
            EXPECT_EQ(found->bytes, bytes) << asked;
        }
    }
    // The content type follows the extension whatever its case.
    EXPECT_EQ(table.Find("/CSS/CSS.CSS")->contentType, "text/css; charset=utf-8");
    EXPECT_EQ(table.Find("/images/ukey.GIF")->contentType, "image/gif");
}

TEST(PageResources, StringsAndIconsAreNotServed) {
    const ResourceTable table = PageResources(LoadedModule(ProgramLikeResources()));
    EXPECT_NE(table.Find("/css/css.css"), nullptr);
    // Strings (type 6, block 7), the icon group (type 14, id 128) and icons (type 3, id 1) must
    // not be reachable by any path built from their type or id.
    for (const char* path : {"/6/7", "/7", "/14/128", "/128", "/3/1", "/1"}) {
        EXPECT_EQ(table.Find(path), nullptr) << path;
    }
}

}  // namespace
}  // namespace Quarvel::UI
