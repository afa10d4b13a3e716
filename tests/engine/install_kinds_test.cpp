// Kinds "install" and "uninstall": installers downloaded, verified and run, and uninstallers
// found and run.
#include <sys/stat.h>

#include "assistant/engine/check_fix_factory.h"
#include "engine_fixture.h"
#include "network/file_helpers.h"
#include "platform/file_api.h"
#include "platform/registry_api.h"
#include "support/http_test_server.h"
#include "support/installer_script.h"

namespace Quarvel::Assistant::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Platform;
using S = CheckStatus;
using TestSupport::HttpReply;
using TestSupport::HttpTestServer;

// Each test gets its own temporary directory for record files and a local HTTP server; the root
// attribute "base" points at the server's /helper/ path, so an entry named "setup.exe" is fetched
// from /helper/setup.exe, as the download-path checks below confirm.
class InstallKindTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // mkdtemp overwrites the six X characters in place, which is why the pattern is a writable
        // array and not a string literal.
        char pattern[] = "/tmp/norvale-install-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Model::ItemConfiguration::Instance().rootAttributes.Insert("base", server_.Url("/helper/"));
    }
    void TearDown() override {
        // Removes every record file with the directory, so no output carries over into the next
        // test.
        fs::remove_all(dir_);
        EngineTest::TearDown();
    }

    // A program that appends its arguments, one per line, to a record file, and exits 3.
    std::string Recorder(const std::string& record) const {
        // Each argument is printed on its own line, so an argument holding a blank stays one line
        // and the record shows exactly how the command was split; the fixed exit code 3 lets the
        // tests show that a non-zero exit does not make the fix fail.
        return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
               (dir_ / record).string() + "'\nexit 3\n";
    }
    std::string Record(const std::string& name) const { return ReadLinuxFile(dir_ / name); }
    // Maps an installer URL to the local path where the download is kept, so tests can read or
    // tamper with the kept copy.
    static std::u16string Downloaded(const std::string& url) {
        return Network::GetDownloadPath(Utf8ToUtf16(url).c_str());
    }
    // Both look the kind up in the factory on every call, so they use whatever is registered under
    // that name at the time.
    static S Install(Model::ConfigEntry& entry) { return GetCheckFix("install")->Fix(entry); }
    static S Uninstall(Model::ConfigEntry entry) { return GetCheckFix("uninstall")->Fix(entry); }

    HttpTestServer server_;
    fs::path dir_;
};

TEST_F(InstallKindTest, AnInstallerRunsOnlyWithItsDigest) {
    const std::string setup = Recorder("setup");
    server_.Serve("/helper/setup.exe", HttpReply::Text(setup));
    Model::ConfigEntry entry = Entry("setup.exe");
    EXPECT_EQ(GetCheckFix("install")->Check(entry), S::Ok);
    EXPECT_EQ(Install(entry), S::Failed);
    // Without an md5 or sha1 attribute the fix refuses before downloading: the server has seen no
    // request.
    EXPECT_TRUE(server_.Requests().empty());

    // The digest of the text "other" does not match the served script, so the download happens and
    // is then rejected.
    Model::ConfigEntry wrong = Entry("setup.exe", {{"md5", TestSupport::Md5Hex("other")}});
    EXPECT_EQ(Install(wrong), S::Failed);
    EXPECT_EQ(server_.Requests().size(), 1u);
    // The recorder would have created this file had it been run.
    EXPECT_FALSE(fs::exists(dir_ / "setup"));
    // What did not match is not kept where installers are run from.
    EXPECT_FALSE(Network::FileExists(Downloaded(server_.Url("/helper/setup.exe"))));
}

TEST_F(InstallKindTest, AVerifiedInstallerIsRunWithItsParameters) {
    const std::string setup = Recorder("setup");
    const std::string url = server_.Url("/helper/setup.exe");
    server_.Serve("/helper/setup.exe", HttpReply::Text(setup));
    // The parameter text is split like a command line: the quoted "/D=C:\A B" stays one argument
    // despite its blank, giving two record lines.
    Model::ConfigEntry entry = Entry(
        "setup.exe",
        {{"sha1", AsciiLower(TestSupport::Sha1Hex(setup))}, {"parameter", "/S \"/D=C:\\A B\""}});
    EXPECT_EQ(Install(entry), S::Ok);  // whatever the exit code
    EXPECT_EQ(Record("setup"), "/S\n/D=C:\\A B\n");
    EXPECT_EQ(ReadLinuxFile(LinuxPath(Downloaded(url))), setup);

    // Already there intact: run again without a download.
    EXPECT_EQ(Install(entry), S::Ok);
    // Still one request: the kept copy matched its digest and was run from disk.
    EXPECT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(Record("setup"), "/S\n/D=C:\\A B\n/S\n/D=C:\\A B\n");

    // Changed on disk: fetched again before it runs.
    WriteLinuxFile(LinuxPath(Downloaded(url)), "tampered");
    // The kept copy no longer matches the sha1, so it is downloaded again, raising the count to 2.
    EXPECT_EQ(Install(entry), S::Ok);
    EXPECT_EQ(server_.Requests().size(), 2u);
}

// The installer's path goes into the command quoted once, whether or not the command quotes %1
// itself. XP's temporary folder has blanks in it, so a doubled quote would split the path.
TEST_F(InstallKindTest, TheCommandGetsTheQuotedInstallerPath) {
    UseImage(WindowsRelease::XP, Architecture::X86);
    // This installer records nothing; only its md5 is needed, and the runner named in "command" is
    // what writes the record.
    const std::string setup = "#!/bin/sh\nexit 0\n";
    server_.Serve("/helper/setup.exe", HttpReply::Text(setup));
    const fs::path runner = dir_ / "runner.exe";
    WriteLinuxFile(runner, Recorder("runner"));
    ::chmod(runner.c_str(), 0755);
    const std::string quotedRunner = "\"" + Utf16ToUtf8(ToWindowsPath(runner.string())) + "\"";
    // What %1 should become: the installer's local path as text, blanks included.
    const std::string local = Utf16ToUtf8(Downloaded(server_.Url("/helper/setup.exe")));
    ASSERT_NE(local.find(' '), std::string::npos) << local;
    struct Case {
        std::string command;
        std::string record;
    };
    // First case: a bare %1 becomes one argument; second: a quoted "%1" also becomes one argument,
    // and only the first %1 is replaced, the later one reaching the runner as literal text; third:
    // with no %1 the installer path is not added at all.
    const Case cases[] = {
        {quotedRunner + " %1 /x", local + "\n/x\n"},
        {quotedRunner + " \"%1\" /x %1", local + "\n/x\n%1\n"},
        {quotedRunner + " /y", "/y\n"},
    };
    for (const Case& c : cases) {
        // Removes the previous case's record so each comparison sees one run only.
        fs::remove(dir_ / "runner");
        Model::ConfigEntry entry =
            Entry("setup.exe", {{"md5", TestSupport::Md5Hex(setup)}, {"command", c.command}});
        EXPECT_EQ(Install(entry), S::Ok) << c.command;
        EXPECT_EQ(Record("runner"), c.record) << c.command;
    }
}

TEST_F(InstallKindTest, UninstallersByCommandOrRegistryKey) {
    const fs::path uninstaller = LinuxPath(u"C:\\Windows\\uninst.exe");
    WriteLinuxFile(uninstaller, Recorder("uninstall"));
    const std::u16string uninstall = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // Each registry value ends in a different word, so the record shows which key supplied the
    // command that ran.
    const std::u16string command = u"\"C:\\Windows\\uninst.exe\" /S";
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, uninstall + u"Machine", u"UninstallString",
                             command + u" machine"),
              ERROR_SUCCESS);
    // Written only to the 64-bit view; the regid entry that finds it asks for bit 64.
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, uninstall + u"Native", u"UninstallString",
                             command + u" native", REG_SZ, KEY_WOW64_64KEY),
              ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(HKEY_CURRENT_USER, uninstall + u"User", u"UninstallString",
                             command + u" user"),
              ERROR_SUCCESS);
    // "Empty" exists below HKLM without UninstallString while HKCU holds one; the case expecting
    // Failed with an empty record shows that once the HKLM key exists, the HKCU value is not used.
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, uninstall + u"Empty", u"DisplayName", u"x"),
              ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(HKEY_CURRENT_USER, uninstall + u"Empty", u"UninstallString",
                             command + u" never"),
              ERROR_SUCCESS);
    struct Case {
        const char* name;
        Model::ConfigEntry entry;
        S result;
        const char* record;
    };
    // %windir% in a cmd entry is expanded before running; a type other than cmd or regid fails
    // without running anything.
    Case cases[] = {
        {"command line", Entry("\"%windir%\\uninst.exe\" /S cmd", {{"type", "cmd"}}), S::Ok,
         "/S\ncmd\n"},
        {"below HKLM", Entry("Machine", {{"type", "regid"}}), S::Ok, "/S\nmachine\n"},
        {"the 64-bit view", Entry("Native", {{"type", "regid"}, {"bit", "64"}}), S::Ok,
         "/S\nnative\n"},
        {"only below HKCU", Entry("User", {{"type", "regid"}}), S::Ok, "/S\nuser\n"},
        {"HKLM key without the value", Entry("Empty", {{"type", "regid"}}), S::Failed, ""},
        {"no such key", Entry("Absent", {{"type", "regid"}}), S::Failed, ""},
        {"another type", Entry("\"C:\\Windows\\uninst.exe\"", {{"type", "exe"}}), S::Failed, ""},
    };
    for (Case& c : cases) {
        fs::remove(dir_ / "uninstall");
        // Check passes for every case, even those whose fix fails: whether an uninstaller is found
        // shows only in the fix.
        EXPECT_EQ(GetCheckFix("uninstall")->Check(c.entry), S::Ok);
        EXPECT_EQ(Uninstall(c.entry), c.result) << c.name;
        EXPECT_EQ(Record("uninstall"), c.record) << c.name;
    }
}

}  // namespace
}  // namespace Quarvel::Assistant::Testing
