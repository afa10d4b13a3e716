// norvale-resource-pack on small page folders: what it packs reads back through the resource
// reader, and inputs that cannot be packed faithfully stop the build with a reason.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "elf_image.h"
#include "ui/icon_group.h"
#include "ui/page_resources.h"
#include "ui/resource_blob.h"
#include "ui/resource_module.h"

namespace Quarvel::UI {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can write a nested path such as page/css/css.css in
// one call. The temporary stream is flushed and closed at the end of the statement.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ResourcePack : public ::testing::Test {
  protected:
    void SetUp() override { Prepare(); }
    void TearDown() override { fs::remove_all(dir_); }

    // A page folder, a string table and an icon that pack without complaint.
    void Prepare() {
        // The process id and the test name make the folder unique, so separate test runs and
        // separate tests never share files.
        dir_ = fs::temp_directory_path() /
               ("resource_pack_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears any earlier contents. Prepare also runs once per case in the refusal test, so a
        // blob.bin or a changed file left by one case must not carry into the next.
        fs::remove_all(dir_);
        WriteFile(dir_ / "page/index.html", "<html></html>");
        WriteFile(dir_ / "page/css/css.css", "body{}");
        WriteFile(dir_ / "strings.json",
                  R"({"language": 2052, "strings": {"102": "标题", "103": "启动"}})");
        WriteFile(dir_ / "icon.ico",
                  WriteIcoFile({{16, 16, 0, 1, 32, "sixteen"}, {32, 32, 0, 1, 32, "thirty-two"}}));
    }

    // The packer's exit code; its reason goes to standard error.
    int Pack(const std::string& extra = "") {
        // Runs through the shell with extra appended last. That lets a caller add options, for
        // example a second --icon, and shell redirections such as the "2>/dev/null" used by the
        // refusal cases.
        const std::string command =
            std::string(RESOURCE_PACK) + " --out " + (dir_ / "blob.bin").string() + " --page " +
            (dir_ / "page").string() + " --strings " + (dir_ / "strings.json").string() +
            " --icon 128=" + (dir_ / "icon.ico").string() + " " + extra;
        const int status = std::system(command.c_str());
        // std::system returns a wait status. A packer killed by a signal maps to -1, so it can
        // never pass as 0 (success) or 1 (refusal).
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

TEST_F(ResourcePack, PacksPageStringsAndIconReadableByTheReader) {
    WriteFile(dir_ / "extra/jquery.js", "jQuery");
    // --page-file adds a file from outside the page folder under a page path of its own choosing.
    ASSERT_EQ(Pack("--page-file css/jquery-1.8.3.min.js=" + (dir_ / "extra/jquery.js").string()),
              0);
    // The reader takes program files: wrap the blob as the linker places it.
    const std::string image =
        Testing::MakeElfImage({{std::string(kResourceSectionName), ReadFile(dir_ / "blob.bin")}})
            .bytes;
    ResourceModule module;
    ASSERT_EQ(module.Load(MemoryBytes(image)), ERROR_SUCCESS);
    EXPECT_EQ(module.LoadString(102), u"标题");
    EXPECT_EQ(module.LoadString(103), u"启动");
    EXPECT_EQ(module.LoadIcon(128), ReadFile(dir_ / "icon.ico"));
    const ResourceTable table = PageResources(module);
    // The test expects index.html under "/129" rather than under its own name, and other paths in
    // upper case, as the next lookup shows.
    ASSERT_NE(table.Find("/129"), nullptr);
    EXPECT_EQ(table.Find("/129")->bytes, "<html></html>");
    ASSERT_NE(table.Find("/CSS/JQUERY-1.8.3.MIN.JS"), nullptr);
    EXPECT_EQ(table.Find("/CSS/JQUERY-1.8.3.MIN.JS")->bytes, "jQuery");
}

TEST_F(ResourcePack, RefusesWhatItCannotPackFaithfully) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string extra;
    };
    // Each case starts from the inputs Prepare writes, which pack cleanly, and breaks exactly one
    // thing.
    const Case cases[] = {
        {"two page files differing only in case",
         [&] { WriteFile(dir_ / "page/CSS/CSS.CSS", "other"); }, ""},
        {"a page file given twice", [] {},
         "--page-file css/css.css=" + (dir_ / "strings.json").string()},
        {"an icon that is not an icon file", [&] { WriteFile(dir_ / "icon.ico", "GIF89a"); }, ""},
        {"a string id above 16 bits",
         [&] {
             // 70000 is above 65535, so it cannot fit a 16-bit string id.
             WriteFile(dir_ / "strings.json", R"({"language": 2052, "strings": {"70000": "x"}})");
         },
         ""},
        {"an icon id that is not a number", [] {}, "--icon 12x=" + (dir_ / "icon.ico").string()},
        {"a missing page folder", [&] { fs::remove_all(dir_ / "page"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Prepare runs again for every case, so each case sees only its own breakage on top of
        // fresh valid inputs.
        Prepare();
        c.prepare();
        EXPECT_EQ(Pack(c.extra + " 2>/dev/null"), 1);
        // A refusal must leave no output file behind, not even a partial one.
        EXPECT_FALSE(fs::exists(dir_ / "blob.bin"));
    }
}

}  // namespace
}  // namespace Quarvel::UI
