// The item commands through the program's script front end: a component installed from a real
// installer served over loopback, checked, and removed again by its uninstaller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/text_convert.h"
#include "platform/file_api.h"
#include "platform/machine_image.h"
#include "platform/registry_api.h"
#include "support/http_test_server.h"
#include "support/installer_script.h"
#include "support/item_document.h"
#include "support/script_client.h"
#include "support/temporary_machine.h"

namespace Quarvel {
namespace {

using nlohmann::json;
using TestSupport::Bstr;
using TestSupport::HttpTestServer;
using TestSupport::I4;
using TestSupport::InstallerScript;
using TestSupport::ItemDocument;

// Placed by the installer and deleted by the uninstaller; the detection rule names it through
// %ProgramFiles%, and the do_check answers below rely on that resolving to this folder in the
// image.
constexpr char kControl[] = R"(C:\Program Files (x86)\Norvale\Sign\NvSign.dll)";
// Where the installer puts the uninstaller script; this path, quoted because it contains spaces,
// becomes the registered uninstall command.
constexpr char kUninstaller[] = R"(C:\Program Files (x86)\Norvale\Sign\uninst.exe)";

// The image made by the machine tool (with the system files a new Windows has), and the
// installation's settings: a public site that does not answer, so that the plain document at
// configUrl is read as it is.
void PrepareMachine(const TestSupport::TemporaryMachine& machine, const std::u16string& configUrl) {
    // Builds a fresh image with the machine tool; the path is single-quoted for the shell and the
    // tool's output is discarded.
    const std::string init = std::string(NORVALE_MACHINE_TOOL) + " --machine '" +
                             machine.ImageDirectory().string() + "' init --force >/dev/null";
    ASSERT_EQ(std::system(init.c_str()), 0);
    std::u16string deadSite;
    {
        // The server lives only for this block, so its URL names a port nobody listens on once the
        // block ends.
        HttpTestServer gone;
        deadSite = gone.WideUrl("/");
    }
    using namespace Platform;
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, kInstallationKey, kPublicSiteUrlValue, deadSite),
              0);
    ASSERT_EQ(
        RegWriteString(HKEY_LOCAL_MACHINE, kInstallationKey, kPublicConfigUrlValue, configUrl), 0);
}

std::string ReadLinuxFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    // Reads the whole file as text; a missing file gives an empty string, since the failed stream
    // yields no characters.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sends one asynchronous call and returns the value of the first callback line, skipping all other
// lines; it sends no replies, and both tests start the program with --auto-reply.
json Callc(TestSupport::ScriptClient& host, int id, const json& name, const json& args) {
    host.Send(json{{"op", "asyncallc"}, {"id", id}, {"name", name}, {"args", args}});
    for (json line = host.Next(); !line.is_null(); line = host.Next()) {
        if (line["op"] == "callback") return line["value"];
    }
    // A non-fatal failure; the null value returned makes the caller's EXPECT_EQ fail as well.
    ADD_FAILURE() << "the program ended before answering " << name;
    return {};
}

TEST(ScriptEngine, InstallCheckAndUninstallAnItem) {
    TestSupport::TemporaryMachine machine;
    HttpTestServer bank;
    InstallerScript uninstaller(NORVALE_MACHINE_TOOL);
    // Undoes the installer by deleting the DLL and the Uninstall key named NvSign, so do_check
    // goes back to its not-installed answer afterwards.
    uninstaller.DeleteFile(kControl).DeleteRegistryKey(
        R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\NvSign)");
    InstallerScript installer(NORVALE_MACHINE_TOOL);
    installer.PlaceDll(kControl, "2.1.0.0")
        .PlaceScript(kUninstaller, uninstaller)
        .RegisterUninstaller("NvSign", std::string("\"") + kUninstaller + "\"");
    // ServeFile returns the URL and the MD5 of the served text; that digest goes into the item so
    // the installer passes the check.
    const auto setup = TestSupport::ServeFile(bank, "/helper/NvSignSetup.exe", installer.Text());

    ItemDocument document;
    document.Item({{"name", "签名控件"}, {"flag", "sign"}, {"uninstall_reg", "NvSign"}})
        .Detect(R"(%ProgramFiles%\Norvale\Sign\NvSign.dll)",
                {{"dtype", "file"}, {"version", "2.1.0.0"}})
        .Installer(setup.url, {{"md5", setup.md5}});
    const std::u16string configUrl = TestSupport::ServeConfiguration(bank, document);

    PrepareMachine(machine, configUrl);

    TestSupport::ScriptClient host(NORVALE_PROGRAM, {"--machine", machine.ImageDirectory().string(),
                                                     "--script", "--auto-reply"});
    EXPECT_EQ(Callc(host, 1, "get_config", json::array()), (json{{"t", "empty"}}));
    // The test reads 3 as the state before installing and after uninstalling, and 0 as the state
    // with the DLL in place.
    EXPECT_EQ(Callc(host, 2, "do_check", {0}), I4(3));
    EXPECT_EQ(Callc(host, 3, "do_install", {0}), I4(0));
    EXPECT_EQ(Callc(host, 4, "do_check", {0}), I4(0));
    // No item with that index: nothing is answered but the empty result.
    EXPECT_EQ(Callc(host, 5, "do_check", {7}), (json{{"t", "empty"}}));
    EXPECT_EQ(Callc(host, 6, "do_uninstall", {0}), (json{{"t", "bool"}, {"v", true}}));
    EXPECT_EQ(Callc(host, 7, "do_check", {0}), I4(3));
    const json version = Callc(host, 8, "get_version", {"sysversion"});
    EXPECT_EQ(version["t"], "bstr");
    EXPECT_NE(version["v"].get<std::string>().find("Windows 7"), std::string::npos) << version;
    host.CloseInput();
    EXPECT_EQ(host.Wait(), 0);
}

// An installer whose digest is not the configured one is neither kept nor run; an uninstall
// string with arguments runs as a command line.
TEST(ScriptEngine, WrongDigestAndUninstallerArguments) {
    TestSupport::TemporaryMachine machine;
    // The impostor records its arguments in this file, so the file's absence shows it never ran.
    const auto ran = machine.FilesDirectory() / "ran";
    HttpTestServer bank;
    InstallerScript impostor(NORVALE_MACHINE_TOOL);
    impostor.RecordArguments(ran.string()).PlaceDll(kControl, "2.1.0.0");
    // The document below configures the MD5 of other text for this URL, so the downloaded bytes
    // never match.
    const auto bad = TestSupport::ServeFile(bank, "/helper/Bad.exe", impostor.Text());

    InstallerScript uninstaller(NORVALE_MACHINE_TOOL);
    uninstaller.RecordArguments((machine.FilesDirectory() / "uninstalled").string());
    InstallerScript installer(NORVALE_MACHINE_TOOL);
    installer.PlaceDll(kControl, "2.1.0.0")
        .PlaceScript(kUninstaller, uninstaller)
        .RegisterUninstaller("NvSign", std::string("\"") + kUninstaller + "\" /S /lang=2052");
    const auto good = TestSupport::ServeFile(bank, "/helper/Good.exe", installer.Text());

    ItemDocument document;
    // Two items: index 0 points at the impostor, index 1 at the real installer, both detected by
    // the same DLL.
    document.Item({{"name", "impostor"}})
        .Detect(R"(%ProgramFiles%\Norvale\Sign\NvSign.dll)", {{"dtype", "file"}})
        .Installer(bad.url, {{"md5", TestSupport::Md5Hex("something else")}})
        .Item({{"name", "签名控件"}, {"uninstall_reg", "NvSign"}})
        .Detect(R"(%ProgramFiles%\Norvale\Sign\NvSign.dll)", {{"dtype", "file"}})
        .Installer(good.url, {{"md5", good.md5}});
    PrepareMachine(machine, TestSupport::ServeConfiguration(bank, document));

    TestSupport::ScriptClient host(NORVALE_PROGRAM, {"--machine", machine.ImageDirectory().string(),
                                                     "--script", "--auto-reply"});
    EXPECT_EQ(Callc(host, 1, "get_config", json::array()), (json{{"t", "empty"}}));
    EXPECT_EQ(Callc(host, 2, "do_install", {0}), I4(3));
    EXPECT_FALSE(std::filesystem::exists(ran));
    // The rejected download must not remain in the Download folder beside the program; a missing
    // file gives INVALID_FILE_ATTRIBUTES.
    EXPECT_EQ(Platform::GetFileAttributesW(Platform::ToWindowsPath(
                  (std::filesystem::path(NORVALE_PROGRAM).parent_path() / "Download" / "Bad.exe")
                      .string())),
              Platform::INVALID_FILE_ATTRIBUTES);

    EXPECT_EQ(Callc(host, 3, "do_install", {1}), I4(0));
    EXPECT_EQ(Callc(host, 4, "do_uninstall", {1}), (json{{"t", "bool"}, {"v", true}}));
    // The recorder writes the arguments it got and a newline, so this exact text shows the quotes
    // and program path were stripped.
    EXPECT_EQ(ReadLinuxFile(machine.FilesDirectory() / "uninstalled"), "/S /lang=2052\n");
    host.CloseInput();
    EXPECT_EQ(host.Wait(), 0);
}

}  // namespace
}  // namespace Quarvel
