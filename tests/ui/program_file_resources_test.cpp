// A second program reading the resources of the norvale program file, as the tray companion
// does: this test links the resource reader only, so the resources it finds are norvale's.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ui/icon_group.h"
#include "ui/page_resources.h"
#include "ui/resource_module.h"

namespace Quarvel::UI {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A missing file yields an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProgramFileResources : public ::testing::Test {
  protected:
    // Every test of the fixture reads the program file named by the build. A failed load stops the
    // test before any lookup.
    void SetUp() override { ASSERT_EQ(module_.Load(NORVALE_PROGRAM), ERROR_SUCCESS); }
    ResourceModule module_;
};

// The expected strings and icon come from the build's own resources.
TEST_F(ProgramFileResources, TrayStringsAndIconComeFromTheProgramFile) {
    EXPECT_EQ(module_.LoadString(102), u"Norvale银行网银助手");
    EXPECT_EQ(module_.LoadString(103), u"启动银行Norvale网银助手");
    EXPECT_EQ(module_.LoadString(133), u"是直接退出程序\n否最小化到托盘");

    // The icon group must rebuild, byte for byte, the ICO file it was packed from, with 16, 32 and
    // 48 pixel images in that order.
    const std::string ico = module_.LoadIcon(128);
    EXPECT_EQ(ico, ReadFile(NORVALE_ICON_FILE));
    std::vector<IconImage> images;
    ASSERT_TRUE(ReadIcoFile(ico, images));
    std::vector<int> widths;
    for (const auto& image : images) widths.push_back(image.width);
    EXPECT_EQ(widths, (std::vector<int>{16, 32, 48}));
}

// Every regular file of the page folder must be served from the program file with the same bytes.
// The count check makes an empty folder fail instead of passing vacuously.
TEST_F(ProgramFileResources, EveryPageFileIsServedInAnyLetterCase) {
    const ResourceTable table = PageResources(module_);
    const fs::path root = NORVALE_PAGE_DIR;
    int files = 0;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        ++files;
        const std::string relative = fs::relative(item.path(), root).generic_string();
        const std::string bytes = ReadFile(item.path());
        // index.html is not served under its name but under the numeric resource /129.
        if (relative == "index.html") {
            ASSERT_NE(table.Find("/129"), nullptr);
            EXPECT_EQ(table.Find("/129")->bytes, bytes);
            continue;
        }
        // Each letter's case is flipped, so a lookup that only lowered or only raised names would
        // fail on mixed-case paths.
        std::string swapped = relative;
        for (char& c : swapped) {
            const auto u = static_cast<unsigned char>(c);
            c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
        }
        const Resource* found = table.Find("/" + swapped);
        ASSERT_NE(found, nullptr) << swapped;
        EXPECT_EQ(found->bytes, bytes) << swapped;
    }
    EXPECT_GT(files, 0);
}

TEST_F(ProgramFileResources, InstalledJQueryIsPackedBesideTheStylesheet) {
    const fs::path jquery = fs::path(NORVALE_SOURCE_DIR) / "node_modules/jquery/tmp/jquery.js";
    // The test is skipped when the dependency is missing from the source tree. Otherwise the
    // packed copy must equal the installed file exactly.
    if (!fs::exists(jquery)) GTEST_SKIP() << "jQuery is not installed (npm ci)";
    const ResourceTable table = PageResources(module_);
    const Resource* found = table.Find("/css/jquery-1.8.3.min.js");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->bytes, ReadFile(jquery));
}

TEST(ProgramFileCutShort, IsRefusedWithoutReadingPastTheEnd) {
    const fs::path copy = fs::temp_directory_path() / "program_file_resources_test.norvale";
    const auto size = fs::file_size(NORVALE_PROGRAM);
    // The section table sits at the end of the file, the resource section before it.
    const std::uintmax_t cuts[] = {size - 1, size - 200, size / 2, 64, 10};
    fs::copy_file(NORVALE_PROGRAM, copy, fs::copy_options::overwrite_existing);
    for (const auto cut : cuts) {
        SCOPED_TRACE(cut);
        fs::resize_file(copy, cut);
        ResourceModule module;
        // Each cut copy is refused with a format error, and the module then gives an empty string
        // rather than partial data.
        EXPECT_EQ(module.Load(copy), ERROR_BAD_EXE_FORMAT);
        EXPECT_EQ(module.LoadString(102), u"");
    }
    fs::remove(copy);
}

}  // namespace
}  // namespace Quarvel::UI
