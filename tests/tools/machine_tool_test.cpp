// norvale-machine run as a program, against an image in a temporary folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "../platform/machine_fixture.h"
#include "platform/file_api.h"
#include "platform/registry_api.h"

// Declared so that each spawned tool inherits this process's environment.
extern char** environ;

namespace Quarvel::Platform::Testing {
namespace {

// exitCode stays -1 unless the child exits normally.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class MachineToolTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // This process reads the registry as the tool does: natively.
        SetProcessIs32Bit(false);
    }

    // Starts the tool on this test's image; Wait collects its output.
    pid_t Start(std::vector<std::string> args, const std::string& tag) {
        // Prepends the tool path and --machine dir_, so argv[0] is both the program posix_spawn
        // runs and the child's own name. The char pointers borrow from args, which must stay alive
        // until the spawn.
        args.insert(args.begin(), {NORVALE_MACHINE_TOOL, "--machine", dir_.string()});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Stdin is /dev/null, so any question the tool asks reads end of input.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // The tag names the output files under root_, so runs started together, as in
        // TwoImportsAtOnceLoseNothing, write separate files.
        const std::string out = (root_ / (tag + ".out")).string();
        const std::string err = (root_ / (tag + ".err")).string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Blocks on the child and reads both files only after it has ended, so the output is complete.
    ToolRun Wait(pid_t pid, const std::string& tag) {
        ToolRun run;
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
        }
        run.out = ReadText(root_ / (tag + ".out"));
        run.err = ReadText(root_ / (tag + ".err"));
        return run;
    }

    // Every Run reuses the tag run, so each one truncates the previous run's output; only Start
    // and Wait with distinct tags can overlap.
    ToolRun Run(std::vector<std::string> args) {
        return Wait(Start(std::move(args), "run"), "run");
    }
};

// The stderr text expected whenever a queried or deleted key or value is missing.
constexpr const char* kMissing =
    "ERROR: The system was unable to find the specified registry key or value.\n";

// Each case starts from a reset machine and runs init --force with the case's release options.
// With no options the result is 6.1 with a Program Files (x86) folder, and Windows 10 still reads
// 6.3 as CurrentVersion.
TEST_F(MachineToolTest, InitCreatesEachRelease) {
    struct Case {
        std::vector<std::string> args;
        const char* currentVersion;
        const char* programFilesX86;  // present on x64 only
    };
    const std::vector<Case> cases = {
        {{"--windows", "xp"}, "5.1", nullptr},
        {{}, "6.1", "Program Files (x86)"},
        {{"--windows", "8.1", "--arch", "x86"}, "6.3", nullptr},
        {{"--windows", "10"}, "6.3", "Program Files (x86)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.currentVersion);
        ResetCurrentMachine();
        std::vector<std::string> args = {"init", "--force"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun init = Run(args);
        ASSERT_EQ(init.exitCode, 0) << init.err;
        const ToolRun query =
            Run({"reg", "query", "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "/v",
                 "CurrentVersion"});
        // Query output is a blank line and the full key path, then each value indented four spaces
        // with four spaces between name, type and data, then a closing blank line.
        EXPECT_EQ(query.out, std::string("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
                                         "NT\\CurrentVersion\n    CurrentVersion    REG_SZ    ") +
                                 c.currentVersion + "\n\n");
        EXPECT_EQ(std::filesystem::is_directory(DriveC() / "Program Files (x86)"),
                  c.programFilesX86 != nullptr);
    }
    // Without --force, init refuses the existing image, and an unknown release is rejected too.
    const ToolRun again = Run({"init"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos);
    EXPECT_EQ(Run({"init", "--windows", "95"}).exitCode, 1);
}

TEST_F(MachineToolTest, RegAddQueryDeleteRoundTrip) {
    // The value is written through the tool and read back through the registry API in this
    // process.
    const ToolRun add = Run({"reg", "add", "HKCU\\Software\\Quarvel", "/v", "Count", "/t",
                             "REG_DWORD", "/d", "42", "/f"});
    EXPECT_EQ(add.exitCode, 0);
    EXPECT_EQ(add.out, "The operation completed successfully.\n");
    DWORD value = 0;
    ASSERT_EQ(RegReadDword(HKEY_CURRENT_USER, u"Software\\Quarvel", u"Count", &value),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 42u);

    // Key and value names match case-insensitively. The output echoes the key path as typed but
    // the value name as stored, and shows the DWORD in hex: 42 is 0x2a.
    const ToolRun query = Run({"reg", "query", "hkcu\\software\\quarvel", "/v", "COUNT"});
    EXPECT_EQ(query.exitCode, 0);
    EXPECT_EQ(query.out,
              "\nHKEY_CURRENT_USER\\software\\quarvel\n    Count    REG_DWORD    0x2a\n\n");

    // After the value and then the key are deleted, both queries fail with kMissing, and a second
    // key delete reports the same text.
    EXPECT_EQ(Run({"reg", "delete", "HKCU\\Software\\Quarvel", "/v", "Count", "/f"}).exitCode, 0);
    const ToolRun gone = Run({"reg", "query", "HKCU\\Software\\Quarvel", "/v", "Count"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, kMissing);
    EXPECT_EQ(Run({"reg", "delete", "HKCU\\Software\\Quarvel", "/f"}).exitCode, 0);
    const ToolRun missingKey = Run({"reg", "query", "HKCU\\Software\\Quarvel"});
    EXPECT_EQ(missingKey.exitCode, 1);
    EXPECT_EQ(missingKey.err, kMissing);
    EXPECT_EQ(Run({"reg", "delete", "HKCU\\Software\\Quarvel", "/f"}).err, kMissing);
}

// The error checks compare only the first line: 23 and 25 are the lengths of those messages
// including their newline. An unknown command writes exactly one line to stderr, while help goes
// to stdout with exit code 0.
TEST_F(MachineToolTest, RegRejectsBadInputWithReGExeMessages) {
    const ToolRun badNumber = Run({"reg", "add", "HKCU\\Software\\Quarvel", "/v", "n", "/t",
                                   "REG_DWORD", "/d", "twelve", "/f"});
    EXPECT_EQ(badNumber.exitCode, 1);
    EXPECT_EQ(badNumber.err.substr(0, 23), "ERROR: Invalid syntax.\n");
    const ToolRun badRoot = Run({"reg", "query", "HKXY\\Software"});
    EXPECT_EQ(badRoot.exitCode, 1);
    EXPECT_EQ(badRoot.err.substr(0, 25), "ERROR: Invalid key name.\n");
    const ToolRun unknown = Run({"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(std::count(unknown.err.begin(), unknown.err.end(), '\n'), 1);
    const ToolRun help = Run({"reg", "query", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.substr(0, 6), "usage:");
    EXPECT_EQ(Run({"--help"}).exitCode, 0);
}

TEST_F(MachineToolTest, QueryShowsValuesSubKeysAndJson) {
    // The multi-string is given with a literal backslash-zero separator, and the plain query lists
    // the values before the subkey's own block.
    Run({"reg", "add", "HKLM\\SOFTWARE\\Quarvel\\Norvale\\Sub", "/f"});
    Run({"reg", "add", "HKLM\\SOFTWARE\\Quarvel\\Norvale", "/ve", "/d", "default", "/f"});
    Run({"reg", "add", "HKLM\\SOFTWARE\\Quarvel\\Norvale", "/v", "List", "/t", "REG_MULTI_SZ", "/d",
         "a\\0b", "/f"});
    const ToolRun plain = Run({"reg", "query", "HKLM\\SOFTWARE\\Quarvel\\Norvale"});
    EXPECT_EQ(plain.out,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Quarvel\\Norvale\n"
              "    (Default)    REG_SZ    default\n"
              "    List    REG_MULTI_SZ    a\\0b\n"
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Quarvel\\Norvale\\Sub\n\n");
    const ToolRun json = Run({"reg", "query", "HKLM\\SOFTWARE\\Quarvel\\Norvale", "--json"});
    // Without /s the JSON holds one key. values[1] is List, the second value after the default,
    // with its data as an array.
    const auto parsed = nlohmann::json::parse(json.out);
    ASSERT_EQ(parsed["keys"].size(), 1u);
    EXPECT_EQ(parsed["keys"][0]["values"][1]["data"], nlohmann::json::array({"a", "b"}));
    EXPECT_EQ(parsed["keys"][0]["subkeys"][0],
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quarvel\\Norvale\\Sub");

    // /reg:32 is the view a 32-bit program has on this x64 image.
    Run({"reg", "add", "HKLM\\SOFTWARE\\Quarvel\\Norvale", "/v", "View", "/d", "32", "/f",
         "/reg:32"});
    // The /reg:32 value lands under Wow6432Node, so a query in the native view finds nothing.
    std::u16string view;
    EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Quarvel\\Norvale", u"View",
                            &view),
              ERROR_SUCCESS);
    EXPECT_EQ(Run({"reg", "query", "HKLM\\SOFTWARE\\Quarvel\\Norvale", "/v", "View"}).exitCode, 1);
}

// Covers each value type, including an empty binary, non-ASCII text, quotes and a trailing
// backslash, plus a child key. It then compares the recursive query text from before the export
// with the text after the import.
TEST_F(MachineToolTest, ExportThenImportKeepsEveryValueType) {
    const std::string key = "HKCU\\Software\\Quarvel\\Types";
    const std::vector<std::vector<std::string>> values = {
        {"/v", "Text", "/d", "say \"hi\" to C:\\dir\\"},
        {"/ve", "/d", "default"},
        {"/v", "Expand", "/t", "REG_EXPAND_SZ", "/d", "%SystemRoot%\\system32"},
        {"/v", "Multi", "/t", "REG_MULTI_SZ", "/d", "one\\0two\\0three"},
        {"/v", "Dword", "/t", "REG_DWORD", "/d", "0xdeadbeef"},
        {"/v", "Qword", "/t", "REG_QWORD", "/d", "0x1122334455667788"},
        {"/v", "Binary", "/t", "REG_BINARY", "/d",
         "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021222324252627"},
        {"/v", "Empty", "/t", "REG_BINARY"},
        {"/v", "Chinese", "/d", "网银助手"},
    };
    for (const auto& v : values) {
        std::vector<std::string> args = {"reg", "add", key};
        args.insert(args.end(), v.begin(), v.end());
        args.push_back("/f");
        ASSERT_EQ(Run(args).exitCode, 0);
    }
    Run({"reg", "add", key + "\\Child", "/v", "Inner", "/d", "x", "/f"});
    const std::string before = Run({"reg", "query", key, "/s"}).out;
    const std::string first = (root_ / "first.reg").string();
    ASSERT_EQ(Run({"reg", "export", key, first}).exitCode, 0);
    const std::string exported = ReadText(first);
    ASSERT_GE(exported.size(), 2u);
    // The file must start with the FF FE byte-order mark followed by the header's first character
    // in UTF-16LE.
    EXPECT_EQ(exported.substr(0, 4), std::string("\xFF\xFEW\0", 4)) << "UTF-16LE with BOM";

    ASSERT_EQ(Run({"reg", "delete", key, "/f"}).exitCode, 0);
    const ToolRun import = Run({"reg", "import", first});
    ASSERT_EQ(import.exitCode, 0) << import.err;
    EXPECT_EQ(Run({"reg", "query", key, "/s"}).out, before);
    // Stdin is /dev/null, so the overwrite prompt reads nothing and the export fails. With /y the
    // file is overwritten, and it equals the first export byte for byte.
    EXPECT_EQ(Run({"reg", "export", key, first}).exitCode, 1)
        << "without /y the question is answered no (no input)";
    ASSERT_EQ(Run({"reg", "export", key, first, "/y"}).exitCode, 0);
    EXPECT_EQ(ReadText(first), exported);
}

TEST_F(MachineToolTest, ImportReadsUtf8WithDeletionsAndContinuedLines) {
    Run({"reg", "add", "HKCU\\Software\\Old", "/v", "x", "/d", "y", "/f"});
    Run({"reg", "add", "HKCU\\Software\\Quarvel", "/v", "Stale", "/d", "y", "/f"});
    // The UTF-8 file has a BOM, a comment line, a [-key] line that deletes a key, a =- line that
    // deletes a value, and hex(7) data continued over two lines by a trailing backslash.
    WriteText(root_ / "in.reg",
              "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
              "; a comment\r\n"
              "[-HKEY_CURRENT_USER\\Software\\Old]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Quarvel]\r\n"
              "\"Stale\"=-\r\n"
              "\"Multi\"=hex(7):61,00,00,00,\\\r\n"
              "  62,00,00,00,00,00\r\n"
              "\"Flag\"=dword:00000001\r\n");
    ASSERT_EQ(Run({"reg", "import", (root_ / "in.reg").string()}).exitCode, 0);
    EXPECT_EQ(Run({"reg", "query", "HKCU\\Software\\Old"}).exitCode, 1);
    EXPECT_EQ(Run({"reg", "query", "HKCU\\Software\\Quarvel", "/v", "Stale"}).exitCode, 1);
    EXPECT_EQ(Run({"reg", "query", "HKCU\\Software\\Quarvel", "/v", "Multi"}).out,
              "\nHKEY_CURRENT_USER\\Software\\Quarvel\n    Multi    REG_MULTI_SZ    a\\0b\n\n");
    // A file without the editor header line is refused.
    WriteText(root_ / "bad.reg", "hello\r\n");
    EXPECT_EQ(Run({"reg", "import", (root_ / "bad.reg").string()}).exitCode, 1);
}

TEST_F(MachineToolTest, TwoImportsAtOnceLoseNothing) {
    // Two files, each holding 500 uniquely prefixed values for one key, are imported by two tools
    // running at the same time. A count of 1000 afterwards means neither import overwrote the
    // other's additions.
    for (const char* tag : {"a", "b"}) {
        std::string text =
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quarvel\\Concurrent]\r\n";
        for (int i = 0; i < 500; ++i) {
            text += "\"" + std::string(tag) + std::to_string(i) + "\"=dword:00000001\r\n";
        }
        WriteText(root_ / (std::string(tag) + ".reg"), text);
    }
    ResetCurrentMachine();
    // Both children are started before either is waited for, so their imports overlap.
    const pid_t a = Start({"reg", "import", (root_ / "a.reg").string()}, "a");
    const pid_t b = Start({"reg", "import", (root_ / "b.reg").string()}, "b");
    EXPECT_EQ(Wait(a, "a").exitCode, 0);
    EXPECT_EQ(Wait(b, "b").exitCode, 0);
    UniqueHKey key;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quarvel\\Concurrent", 0, KEY_READ, key.Put()),
        ERROR_SUCCESS);
    DWORD count = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, &count, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(count, 1000u);
}

// Paths resolve case-insensitively to the on-disk casing under DriveC(). Z: maps to the Linux
// root, while D: has no mapping and fails.
TEST_F(MachineToolTest, PathPrintsTheLinuxFile) {
    const ToolRun run = Run({"path", "c:\\windows\\SYSTEM32\\drivers\\ETC\\hosts"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, (DriveC() / "Windows/System32/drivers/etc/hosts").string() + "\n");
    EXPECT_EQ(Run({"path", "Z:\\usr\\bin"}).out, "/usr/bin\n");
    EXPECT_EQ(Run({"path", "D:\\x"}).exitCode, 1);
}

// The tool prints attribute letters in fixed columns, and the archive bit was already set on
// hosts. Clearing h and r leaves s set, as the JSON form shows.
TEST_F(MachineToolTest, FileAttribSetsClearsAndShows) {
    const std::string hosts = "C:\\Windows\\System32\\drivers\\etc\\hosts";
    const ToolRun set = Run({"file", "attrib", "+h", "+s", "+r", hosts});
    EXPECT_EQ(set.exitCode, 0);
    EXPECT_EQ(set.out, "A  SHR       " + hosts + "\n");
    EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\System32\\drivers\\etc\\hosts"),
              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                  FILE_ATTRIBUTE_READONLY);
    Run({"file", "attrib", "-h", "-r", hosts});
    const auto json = nlohmann::json::parse(Run({"file", "attrib", hosts, "--json"}).out);
    EXPECT_EQ(json["hidden"], false);
    EXPECT_EQ(json["system"], true);
    EXPECT_EQ(json["readonly"], false);
    EXPECT_EQ(Run({"file", "attrib", "C:\\missing.txt"}).exitCode, 1);
}

TEST_F(MachineToolTest, RebootAppliesPendingRenames) {
    WriteText(DriveC() / "new.dll", "new");
    WriteText(DriveC() / "app.dll", "old");
    WriteText(DriveC() / "stale.tmp", "x");
    ASSERT_TRUE(MoveFileExW(u"C:\\new.dll", u"C:\\app.dll",
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(MoveFileExW(u"C:\\stale.tmp", std::nullopt, MOVEFILE_DELAY_UNTIL_REBOOT));
    const ToolRun reboot = Run({"reboot"});
    EXPECT_EQ(reboot.exitCode, 0);
    EXPECT_EQ(reboot.out,
              "Replaced \\??\\C:\\new.dll -> \\??\\C:\\app.dll\n"
              "Deleted \\??\\C:\\stale.tmp\n");
    EXPECT_EQ(ReadText(DriveC() / "app.dll"), "new");
    EXPECT_FALSE(std::filesystem::exists(DriveC() / "stale.tmp"));
    EXPECT_EQ(Run({"reboot"}).out, "No pending file operations.\n");
}

}  // namespace
}  // namespace Quarvel::Platform::Testing
