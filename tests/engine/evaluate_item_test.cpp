// End to end on a fresh image: a configuration served over loopback, installers that are real
// programs changing the image through norvale-machine, and EvaluateCheck / UninstallItem on item
// indexes as the host commands call them.
#include "assistant/configuration_loader.h"
#include "assistant/engine/evaluate_check.h"
#include "assistant/engine/uninstall_item.h"
#include "engine_fixture.h"
#include "network/file_helpers.h"
#include "platform/registry_api.h"
#include "support/http_test_server.h"
#include "support/installer_script.h"

namespace Quarvel::Assistant::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Platform;
using TestSupport::HttpReply;
using TestSupport::HttpTestServer;
using TestSupport::InstallerScript;
using TestSupport::ItemDocument;

// The values EvaluateCheck stores in its out parameter for an item, as the tests compare them; any
// result outside 0 to 3 shows that nothing was written.
constexpr std::int32_t kInstalled = 0, kNeedsRepair = 1, kNeedsUpdate = 2, kNotInstalled = 3;

// Class ID that the installer registers under HKCR\CLSID, that the configuration's "clsid" detect
// rule checks, and that names the browser's per-control Ext\Settings key.
constexpr char kClsid[] = "{6A3F1C2E-8B4D-4E7A-9C21-5D0E7F3A1B64}";
// Where the 32-bit installer puts the control; the configuration names it as the 32-bit
// assistant sees it.
constexpr char kFolder[] = R"(C:\Program Files (x86)\Norvale\SafeEdit)";
// The literal path where the installer scripts place the DLL and the uninstaller deletes it; tests
// also read and write it through LinuxPath.
constexpr char kControl[] = R"(C:\Program Files (x86)\Norvale\SafeEdit\NvSafeEdit.dll)";
// The same file as the configuration's file detect rule carries it, with an environment variable
// in place of the literal folder.
constexpr char kControlText[] = R"(%ProgramFiles%\Norvale\SafeEdit\NvSafeEdit.dll)";
// Placed by the installer script; the uninstall strings and the uninstall_file case point at it,
// so running it leaves a record in "uninstalled".
constexpr char kUninstaller[] = R"(C:\Program Files (x86)\Norvale\SafeEdit\uninst.exe)";

// Each test gets its own temporary directory, where the installer scripts write their argument
// records, and an HTTP server that serves the configuration and the installer.
class EvaluateItemTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // mkdtemp rewrites the trailing X's in place, so the pattern must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/norvale-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The tests expect the progress index to stay at -1 after a check and to become the item's
        // index after a repair, so each test starts from -1.
        SetProgressIndex(-1);
    }
    // The record directory is removed before the base fixture tears the image down.
    void TearDown() override {
        fs::remove_all(dir_);
        EngineTest::TearDown();
    }

    // The uninstaller takes away everything the installer made and records its arguments.
    InstallerScript Uninstaller() const {
        // Writes its arguments to "uninstalled" and then deletes the DLL, the class key and the
        // Uninstall entry, so a later check reports kNotInstalled.
        InstallerScript uninstaller(NORVALE_MACHINE_TOOL);
        uninstaller.RecordArguments((dir_ / "uninstalled").string())
            .DeleteFile(kControl)
            .DeleteRegistryKey(std::string("HKCR\\CLSID\\") + kClsid)
            .DeleteRegistryKey(
                R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\NvSafeEdit)");
        return uninstaller;
    }

    // The control's installer: its DLL, its registration and its uninstaller.
    InstallerScript Installer(const std::string& version,
                              const std::string& uninstallString) const {
        // Records its arguments in "installed", places a DLL carrying the given version, registers
        // the class, places the uninstaller script and registers uninstallString under the
        // Uninstall key NvSafeEdit.
        InstallerScript installer(NORVALE_MACHINE_TOOL);
        installer.RecordArguments((dir_ / "installed").string())
            .PlaceDll(kControl, version)
            .RegisterControl(kClsid, kControl)
            .PlaceScript(kUninstaller, Uninstaller())
            .RegisterUninstaller("NvSafeEdit", uninstallString);
        return installer;
    }

    // The configuration with the control as item 0, served with its installer.
    void Serve(const std::string& installer, const std::string& installerDigest,
               const TestSupport::XmlAttributes& fileEntry,
               const TestSupport::XmlAttributes& itemAttributes) {
        // The configuration names the installer by file name only, so it is served at this path.
        server_.Serve("/helper/NvSafeEditSetup.exe", HttpReply::Text(installer));
        ItemDocument document;
        // The caller's attributes follow name and flag, so an item may add uninstall_reg or
        // uninstall_file.
        TestSupport::XmlAttributes item = {{"name", "Norvale网银安全控件"}, {"flag", "safe"}};
        item.insert(item.end(), itemAttributes.begin(), itemAttributes.end());
        TestSupport::XmlAttributes file = {{"dtype", "file"}};
        file.insert(file.end(), fileEntry.begin(), fileEntry.end());
        document.Data("bank_url", "http://www.norvale-bank.example/")
            .Item(item)
            .Detect(kClsid, {{"dtype", "clsid"}, {"version", ">=1.0.2.8"}})
            .Detect(kControlText, file)
            .Installer("NvSafeEditSetup.exe", {{"md5", installerDigest}, {"parameter", "/S"}});
        // A failed ASSERT here returns from Serve only, not from the calling test.
        ASSERT_EQ(LoadConfiguration(TestSupport::ServeConfiguration(server_, document)), S_OK);
    }
    // Only serves and loads the configuration; nothing is installed until a test evaluates in Fix
    // mode.
    void ServeControl(const std::string& version, const std::string& uninstallString,
                      const TestSupport::XmlAttributes& itemAttributes = {
                          {"uninstall_reg", "NvSafeEdit"}}) {
        // The digest is taken from the exact text served, so the downloaded installer passes its
        // MD5 check.
        const std::string installer = Installer(version, uninstallString).Text();
        Serve(installer, TestSupport::Md5Hex(installer), {{"version", ">=1.0.2.8"}},
              itemAttributes);
    }

    // EXPECT_TRUE reports a failed call but still returns the state, which stays -1 if nothing was
    // written.
    static std::int32_t Evaluate(std::int32_t index, CheckMode mode) {
        std::int32_t state = -1;
        EXPECT_TRUE(EvaluateCheck(index, mode, &state));
        return state;
    }
    // For example "/S\n" after the installer ran with the configured parameter, or "\n" for a
    // program run without arguments.
    std::string Record(const std::string& name) const { return ReadLinuxFile(dir_ / name); }
    // Counts only installer requests, so the configuration download is left out; 0 after a check
    // shows that Check mode never fetches the installer.
    std::size_t InstallerDownloads() const {
        std::size_t count = 0;
        for (const auto& request : server_.Requests()) {
            count += request.target == "/helper/NvSafeEditSetup.exe";
        }
        return count;
    }

    HttpTestServer server_;
    fs::path dir_;
};

// Check mode only detects; Fix mode downloads, verifies and runs the installer once, and sets the
// progress index to the item's index.
TEST_F(EvaluateItemTest, InstallDownloadsVerifiesAndRunsTheInstaller) {
    ServeControl("1.0.2.8", std::string("\"") + kUninstaller + "\"");
    EXPECT_EQ(Evaluate(0, CheckMode::Check), kNotInstalled);
    EXPECT_EQ(InstallerDownloads(), 0u);
    EXPECT_EQ(GetProgressIndex(), -1);

    EXPECT_EQ(Evaluate(0, CheckMode::Fix), kInstalled);
    EXPECT_EQ(InstallerDownloads(), 1u);
    EXPECT_EQ(Record("installed"), "/S\n");
    EXPECT_EQ(GetProgressIndex(), 0);
    EXPECT_EQ(Evaluate(0, CheckMode::Check), kInstalled);

    // Installed and in order: a repair runs nothing.
    EXPECT_EQ(Evaluate(0, CheckMode::Fix), kInstalled);
    // The record still holds the single "/S" line, so the installer did not run again.
    EXPECT_EQ(Record("installed"), "/S\n");
}

// A digest mismatch must stop the run before execution: the installer is downloaded once but never
// runs, nothing is left at the download path and no DLL appears.
TEST_F(EvaluateItemTest, AnInstallerWithTheWrongDigestIsNeitherKeptNorRun) {
    const std::string installer = Installer("1.0.2.8", kUninstaller).Text();
    // The MD5 of the text with a suffix cannot equal the served text's MD5.
    Serve(installer, TestSupport::Md5Hex(installer + "tampered"), {}, {});
    EXPECT_EQ(Evaluate(0, CheckMode::Fix), kNotInstalled);
    EXPECT_EQ(InstallerDownloads(), 1u);
    EXPECT_FALSE(fs::exists(dir_ / "installed"));
    // GetDownloadPath gives the local file the download of that URL would occupy.
    EXPECT_FALSE(Network::FileExists(
        Network::GetDownloadPath(Utf8ToUtf16(server_.Url("/helper/NvSafeEditSetup.exe")).c_str())));
    EXPECT_FALSE(Network::FileExists(Utf8ToUtf16(kControl)));
}

TEST_F(EvaluateItemTest, ANewerVersionIsFetchedByTheFileEntry) {
    const std::string newer = Dll("1.1.0.0");
    server_.Serve("/helper/NvSafeEdit.dll", HttpReply::Text(newer));
    const std::string installer = Installer("1.0.2.8", kUninstaller).Text();
    Serve(installer, TestSupport::Md5Hex(installer),
          {{"version", ">=1.1"}, {"remote", "NvSafeEdit.dll"}, {"md5", TestSupport::Md5Hex(newer)}},
          {});
    // An older version is installed.
    WriteLinuxFile(LinuxPath(Utf8ToUtf16(kControl)), Dll("1.0.2.8"));
    // Registering the class by hand, with the DLL as the default value of InprocServer32, makes
    // the image look installed without running the installer.
    ASSERT_EQ(
        RegWriteString(HKEY_CLASSES_ROOT, u"CLSID\\" + Utf8ToUtf16(kClsid) + u"\\InprocServer32",
                       u"", Utf8ToUtf16(kControl)),
        ERROR_SUCCESS);
    EXPECT_EQ(Evaluate(0, CheckMode::Check), kNeedsUpdate);
    EXPECT_EQ(Evaluate(0, CheckMode::Fix), kInstalled);
    EXPECT_EQ(ReadLinuxFile(LinuxPath(Utf8ToUtf16(kControl))), newer);
}

// Flags set to 1 under Ext\Settings for the class is seen as a disabled control: the check reports
// kNeedsRepair, and the repair removes the whole key instead of reinstalling.
TEST_F(EvaluateItemTest, AControlDisabledInTheBrowserIsReenabled) {
    ServeControl("1.0.2.8", kUninstaller);
    ASSERT_EQ(Evaluate(0, CheckMode::Fix), kInstalled);
    const std::u16string settings =
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\" + Utf8ToUtf16(kClsid);
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, settings, u"Flags", 1), ERROR_SUCCESS);
    EXPECT_EQ(Evaluate(0, CheckMode::Check), kNeedsRepair);
    EXPECT_EQ(Evaluate(0, CheckMode::Fix), kInstalled);
    UniqueHKey key;
    // The key itself is gone, not just the Flags value.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, settings, 0, KEY_READ, key.Put()),
              ERROR_FILE_NOT_FOUND);
    // Re-enabling ran no installer.
    EXPECT_EQ(Record("installed"), "/S\n");
}

TEST_F(EvaluateItemTest, UninstallRunsWhatTheItemNames) {
    // uninstallString is what the installer registers under NvSafeEdit; arguments is the expected
    // "uninstalled" record, where "\n" means the uninstaller got no arguments.
    struct Case {
        const char* name;
        std::string uninstallString;
        TestSupport::XmlAttributes item;
        const char* arguments;
    };
    // "Other|NvSafeEdit" lists keys separated by "|", and the absent first one is passed over. In
    // the last case the first listed file does not exist, so the second one runs, and the
    // registered "unused" string is never run.
    const Case cases[] = {
        {"a quoted path",
         std::string("\"") + kUninstaller + "\"",
         {{"uninstall_reg", "Other|NvSafeEdit"}},
         "\n"},
        {"a quoted path with arguments",
         std::string("\"") + kUninstaller + "\" /S /quiet",
         {{"uninstall_reg", "NvSafeEdit"}},
         "/S /quiet\n"},
        {"a command line",
         R"(C:\Progra~1\uninst.exe /S)",
         {{"uninstall_reg", "NvSafeEdit"}},
         "/S\n"},
        {"the first file there",
         "unused",
         {{"uninstall_file",
           R"(%ProgramFiles%\Norvale\gone.exe|%ProgramFiles%\Norvale\SafeEdit\uninst.exe)"},
          {"uninstall_reg", "NvSafeEdit"}},
         "\n"},
    };
    for (const Case& c : cases) {
        // The image is set up again for each case before the next configuration is served.
        UseImage(WindowsRelease::Win7, Architecture::X64);
        // The record is removed so a case that runs no uninstaller cannot pass on the previous
        // case's record.
        fs::remove(dir_ / "uninstalled");
        ServeControl("1.0.2.8", c.uninstallString, c.item);
        ASSERT_EQ(Evaluate(0, CheckMode::Fix), kInstalled) << c.name;
        // The installer places no program at the 8.3 path, so this case writes an uninstaller
        // script there itself.
        if (std::string(c.name) == "a command line") {
            // A program named without blanks, in the 8.3 form that uninstall strings use.
            InstallerScript uninstaller = Uninstaller();
            WriteLinuxFile(LinuxPath(u"C:\\Progra~1\\uninst.exe"), uninstaller.Text());
        }
        EXPECT_TRUE(UninstallItem(0)) << c.name;
        // The uninstaller removed the DLL and both keys, so detection fails again.
        EXPECT_EQ(Evaluate(0, CheckMode::Check), kNotInstalled) << c.name;
        EXPECT_EQ(Record("uninstalled"), c.arguments) << c.name;
    }
}

// UninstallItem returns false when the item names no uninstaller it can find, and for indexes
// without an item.
TEST_F(EvaluateItemTest, UninstallWithoutAnUninstaller) {
    struct Case {
        const char* name;
        TestSupport::XmlAttributes item;
    };
    const Case cases[] = {
        {"neither attribute", {}},
        {"no such key", {{"uninstall_reg", "Absent|Gone"}}},
    };
    for (const Case& c : cases) {
        // No repair runs here, so nothing is registered, and each case rests on the item's
        // attributes alone.
        ServeControl("1.0.2.8", kUninstaller, c.item);
        EXPECT_FALSE(UninstallItem(0)) << c.name;
    }
    // Only item 0 exists in the served configuration.
    EXPECT_FALSE(UninstallItem(1));
    EXPECT_FALSE(UninstallItem(-1));
}

TEST_F(EvaluateItemTest, AnIndexWithoutAnItemLeavesTheResultAlone) {
    ServeControl("1.0.2.8", kUninstaller);
    // 77 is not a state EvaluateCheck writes, so any write would show.
    std::int32_t state = 77;
    EXPECT_FALSE(EvaluateCheck(1, CheckMode::Check, &state));
    EXPECT_FALSE(EvaluateCheck(-1, CheckMode::Fix, &state));
    EXPECT_EQ(state, 77);
    // Even the Fix-mode call on -1 left the progress index alone.
    EXPECT_EQ(GetProgressIndex(), -1);
    // A null out pointer is accepted for an index that has an item.
    EXPECT_TRUE(EvaluateCheck(0, CheckMode::Check, nullptr));
}

}  // namespace
}  // namespace Quarvel::Assistant::Testing
