// norvale-machine: the system files of new images, and the file version / mkpe commands.
#include <sys/stat.h>

#include "system/image_system_files.h"
#include "system/pe_version_writer.h"
#include "system_fixture.h"
#include "tool_run.h"

namespace Quarvel::System::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Platform;

class MachineToolVersionTest : public SystemTest {};

// Each case runs init with --force for one release and architecture. It then checks that
// kernel32.dll in every system folder reports the version Kernel32Version gives for that pair, and
// that iexplore.exe in every program folder holds IexploreScript and is executable.
TEST_F(MachineToolVersionTest, InitWritesTheReleasesSystemFiles) {
    struct Case {
        const char* windows;
        const char* arch;
        WindowsRelease release;
        Architecture architecture;
    };
    const Case cases[] = {
        {"xp", "x86", WindowsRelease::XP, Architecture::X86},
        {"7", "x64", WindowsRelease::Win7, Architecture::X64},
        {"10", "x64", WindowsRelease::Win10, Architecture::X64},
    };
    for (const Case& c : cases) {
        ResetCurrentMachine();
        const ToolRun init =
            RunMachineTool({"init", "--windows", c.windows, "--arch", c.arch, "--force"});
        ASSERT_EQ(init.exitCode, 0) << init.err;
        // The same text fills both lines of the expected output, so init must give kernel32.dll
        // equal file and product versions.
        const std::string version =
            FormatFourPartVersion(Kernel32Version(c.release, c.architecture));
        std::vector<std::string> folders = {R"(C:\Windows\System32)"};
        std::vector<std::string> programs = {R"(C:\Program Files)"};
        // x64 images get a second system folder and a second program folder, so kernel32.dll is
        // read twice and iexplore.exe is checked twice; x86 images get one of each.
        if (c.architecture == Architecture::X64) {
            folders.push_back(R"(C:\Windows\SysWOW64)");
            programs.push_back(R"(C:\Program Files (x86))");
        }
        for (const std::string& folder : folders) {
            const ToolRun run = RunMachineTool({"file", "version", folder + R"(\kernel32.dll)"});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out, "FileVersion    " + version + "\nProductVersion " + version + "\n");
        }
        for (const std::string& folder : programs) {
            // LinuxPath takes a UTF-16 Windows path and gives the host file behind it, which is
            // read and stat'ed directly.
            const fs::path browser =
                LinuxPath(Utf8ToUtf16(folder + R"(\Internet Explorer\iexplore.exe)"));
            EXPECT_EQ(ReadLinuxFile(browser), IexploreScript());
            struct stat st {};
            ASSERT_EQ(::stat(browser.c_str(), &st), 0);
            // S_IXOTH is the execute bit for others, so the script must be runnable by any user.
            EXPECT_TRUE(st.st_mode & S_IXOTH) << browser;
        }
    }
}

TEST_F(MachineToolVersionTest, MkpeWritesWhatVersionReads) {
    const std::string dll = R"(C:\Program Files (x86)\Norvale\SafeEdit\NvSafeEdit.dll)";
    ToolRun run = RunMachineTool(
        {"file", "mkpe", "--version", "1.0.2.8", "--product-version", "1.0", "--arch", "x64", dll});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = RunMachineTool({"file", "version", dll, "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\"fileVersion\": \"1.0.2.8\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"productVersion\": \"1.0.0.0\""), std::string::npos) << run.out;

    struct Case {
        std::vector<std::string> args;
    };
    // Each case must exit with 1 and write something to stderr: a part of 70000 (over the 65535 a
    // part may hold), no --version, the unknown arch "arm", a file without a version resource, and
    // a file that does not exist.
    const Case failures[] = {
        {{"file", "mkpe", "--version", "1.0.70000", dll}},
        {{"file", "mkpe", dll}},
        {{"file", "mkpe", "--version", "1.0", "--arch", "arm", dll}},
        {{"file", "version", R"(C:\Windows\System32\drivers\etc\hosts)"}},
        {{"file", "version", R"(C:\absent.dll)"}},
    };
    for (const Case& c : failures) {
        run = RunMachineTool(c.args);
        // The last argument is always the path, so it names the failing case.
        EXPECT_EQ(run.exitCode, 1) << c.args.back();
        EXPECT_NE(run.err, "") << c.args.back();
    }
}

}  // namespace
}  // namespace Quarvel::System::Testing
