// The item commands through the program's script front end: a component installed from a real
// installer served over loopback, checked, and removed again by its uninstaller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/text_convert.h"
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

constexpr char kControl[] = R"(C:\Program Files (x86)\Norvale\Sign\NvSign.dll)";
constexpr char kUninstaller[] = R"(C:\Program Files (x86)\Norvale\Sign\uninst.exe)";

json Callc(TestSupport::ScriptClient& host, int id, const json& name, const json& args) {
    host.Send(json{{"op", "asyncallc"}, {"id", id}, {"name", name}, {"args", args}});
    for (json line = host.Next(); !line.is_null(); line = host.Next()) {
        if (line["op"] == "callback") return line["value"];
    }
    ADD_FAILURE() << "the program ended before answering " << name;
    return {};
}

TEST(ScriptEngine, InstallCheckAndUninstallAnItem) {
    TestSupport::TemporaryMachine machine;
    HttpTestServer bank;
    InstallerScript uninstaller(NORVALE_MACHINE_TOOL);
    uninstaller.DeleteFile(kControl).DeleteRegistryKey(
        R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\NvSign)");
    InstallerScript installer(NORVALE_MACHINE_TOOL);
    installer.PlaceDll(kControl, "2.1.0.0")
        .PlaceScript(kUninstaller, uninstaller)
        .RegisterUninstaller("NvSign", std::string("\"") + kUninstaller + "\"");
    const auto setup = TestSupport::ServeFile(bank, "/helper/NvSignSetup.exe", installer.Text());

    ItemDocument document;
    document.Item({{"name", "签名控件"}, {"flag", "sign"}, {"uninstall_reg", "NvSign"}})
        .Detect(R"(%ProgramFiles%\Norvale\Sign\NvSign.dll)",
                {{"dtype", "file"}, {"version", "2.1.0.0"}})
        .Installer(setup.url, {{"md5", setup.md5}});
    const std::u16string configUrl = TestSupport::ServeConfiguration(bank, document);

    // The public site does not answer, so the plain document is read as it is.
    std::u16string deadSite;
    {
        HttpTestServer gone;
        deadSite = gone.WideUrl("/");
    }
    // The machine tool makes the image, with the system files a new Windows has.
    const std::string init = std::string(NORVALE_MACHINE_TOOL) + " --machine '" +
                             machine.ImageDirectory().string() + "' init --force >/dev/null";
    ASSERT_EQ(std::system(init.c_str()), 0);
    using namespace Platform;
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, kInstallationKey, kPublicSiteUrlValue, deadSite),
              0);
    ASSERT_EQ(
        RegWriteString(HKEY_LOCAL_MACHINE, kInstallationKey, kPublicConfigUrlValue, configUrl), 0);

    TestSupport::ScriptClient host(NORVALE_PROGRAM, {"--machine", machine.ImageDirectory().string(),
                                                     "--script", "--auto-reply"});
    EXPECT_EQ(Callc(host, 1, "get_config", json::array()), (json{{"t", "empty"}}));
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

}  // namespace
}  // namespace Quarvel
