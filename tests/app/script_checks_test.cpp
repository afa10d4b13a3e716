// The checks by name through the program's script front end, on a machine image with
// problems: each general check of the page finds its problem, its fix (where there is one)
// repairs it, and the check passes afterwards; the network checks follow the connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/text_convert.h"
#include "config_wrap.h"
#include "key_files.h"
#include "platform/file_api.h"
#include "platform/machine_image.h"
#include "platform/path_mapping.h"
#include "platform/registry_api.h"
#include "support/http_test_server.h"
#include "support/item_document.h"
#include "support/script_client.h"
#include "support/temporary_machine.h"
#include "system/compatibility_list.h"
#include "system/ie_zones.h"

namespace Quarvel {
namespace {

using nlohmann::json;
using TestSupport::HttpReply;
using TestSupport::HttpTestServer;
using TestSupport::ItemDocument;
using TestSupport::ScriptClient;

constexpr char kBankHost[] = "ebank.norvale-bank.example";
constexpr char16_t kInternetSettings[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

const json kTrue = {{"t", "bool"}, {"v", true}};
const json kFalse = {{"t", "bool"}, {"v", false}};

void Tool(const TestSupport::TemporaryMachine& machine, const std::string& arguments) {
    const std::string command = std::string(NORVALE_MACHINE_TOOL) + " --machine '" +
                                machine.ImageDirectory().string() + "' " + arguments +
                                " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << arguments;
}

std::filesystem::path HostsFile() {
    Platform::ResolvedPath resolved;
    EXPECT_EQ(Platform::ResolveNativeWindowsPath(u"C:\\Windows\\System32\\drivers\\etc\\hosts",
                                                 &resolved),
              ERROR_SUCCESS);
    return resolved.linuxPath;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program on the image, as the page drives it: asynchronous commands whose page calls are
// answered empty and whose boxes get the answer the test sets.
class Program {
  public:
    explicit Program(const TestSupport::TemporaryMachine& machine)
        : host_(NORVALE_PROGRAM, {"--machine", machine.ImageDirectory().string(), "--script"}) {}

    json Run(const std::string& command, const json& args) {
        host_.Send(json{{"op", "asyncallc"},
                        {"id", ++id_},
                        {"name", command},
                        {"args", args},
                        {"callback", true}});
        for (json line = host_.Next(); !line.is_null(); line = host_.Next()) {
            if (line["op"] == "callback" && line["id"] == id_) return line["value"];
            Answer(line);
        }
        ADD_FAILURE() << "the program ended before answering " << command << " " << args;
        return {};
    }
    json Check(const std::string& name) { return Run("do_check", {name}); }
    json Fix(const std::string& name) { return Run("do_fix", {name}); }

    // Reads on until the program ends; true when it said so.
    bool WaitForExit() {
        for (json line = host_.Next(); !line.is_null(); line = host_.Next()) {
            if (line["op"] == "exit") return true;
            Answer(line);
        }
        return false;
    }
    ScriptClient& Client() { return host_; }

    int boxAnswer = 1;
    std::vector<json> boxes;
    std::vector<std::string> pageCalls;

  private:
    void Answer(const json& line) {
        if (line["op"] == "dialog") {
            boxes.push_back(line);
            host_.Send(json{{"op", "reply"},
                            {"id", line["id"]},
                            {"hr", 0},
                            {"value", TestSupport::I4(boxAnswer)}});
        } else if (line["op"] == "call") {
            pageCalls.push_back(line.value("function", ""));
            host_.Send(
                json{{"op", "reply"}, {"id", line["id"]}, {"hr", 0}, {"value", {{"t", "empty"}}}});
        }
    }

    ScriptClient host_;
    int id_ = 0;
};

class ScriptChecksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Tool(machine_, "init --force");
        site_.Serve("/", HttpReply::Text("Norvale Bank"));
    }
    // The installation's settings: a public site that does not answer at start-up, so that the
    // plain document is read as it is; the intranet side serves the same document.
    void Install(const ItemDocument& document) {
        using namespace Platform;
        const std::u16string config = TestSupport::ServeConfiguration(site_, document);
        std::u16string dead;
        {
            HttpTestServer gone;
            dead = gone.WideUrl("/");
        }
        ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, kInstallationKey, kPublicSiteUrlValue, dead),
                  0);
        ASSERT_EQ(
            RegWriteString(HKEY_LOCAL_MACHINE, kInstallationKey, kPublicConfigUrlValue, config), 0);
        ASSERT_EQ(
            RegWriteString(HKEY_LOCAL_MACHINE, kInstallationKey, kIntranetConfigUrlValue, config),
            0);
    }
    // The bank's public configuration is protected: a key pair of the test, the private half
    // where the installation keeps it, the document wrapped for the public side.
    void ProtectPublicConfiguration(const ItemDocument& document) {
        const std::string prefix = (machine_.FilesDirectory() / "bank").string();
        std::string error;
        ASSERT_TRUE(ConfigTool::GenerateKeyPair(prefix, ConfigTool::kConfigurationKeyBits, error))
            << error;
        auto key = ConfigTool::LoadPublicKey(prefix + ".pub", error);
        ASSERT_TRUE(key) << error;
        site_.Serve("/helper/items.txt",
                    HttpReply::Text(ConfigTool::WrapConfiguration(document.Xml(), key.get())));
        using namespace Platform;
        ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, kInstallationKey, kConfigKeyFileValue,
                                 ToWindowsPath(prefix + ".key")),
                  0);
        ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, kInstallationKey, kPublicConfigUrlValue,
                                 site_.WideUrl("/helper/items.txt")),
                  0);
    }
    void SetPublicSite(const std::u16string& url) {
        ASSERT_EQ(Platform::RegWriteString(Platform::HKEY_LOCAL_MACHINE, Platform::kInstallationKey,
                                           Platform::kPublicSiteUrlValue, url),
                  0);
    }

    TestSupport::TemporaryMachine machine_;
    HttpTestServer site_;
};

TEST_F(ScriptChecksTest, ProblemsAreFoundAndRepaired) {
    ItemDocument document;
    document
        .GroupEntry(
            "registry",
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
            {{"type", "reg_dword"}, {"name", "DisableCachingOfSSLPages"}, {"value", "0"}})
        .GroupEntry("host", kBankHost)
        .GroupEntry("trust", std::string("https://") + kBankHost)
        .GroupEntry("compatibility", "norvale-bank.example")
        .Group("cfca")
        .Group("iehomepage");
    Install(document);

    // The problems: a registry value, a hosts line, a locked home page, a lowered Internet
    // zone, the firewall off and no antivirus product; no CFCA certificate, no trusted site,
    // no compatibility entry on a fresh image.
    using namespace Platform;
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, kInternetSettings, u"DisableCachingOfSSLPages", 1),
              0);
    {
        std::ofstream hosts(HostsFile(), std::ios::app | std::ios::binary);
        hosts << "\r\n6.6.6.6 " << kBankHost << "\r\n";
    }
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER,
                            u"SOFTWARE\\Policies\\Microsoft\\Internet Explorer\\Control Panel",
                            u"Homepage", 1),
              0);
    ASSERT_EQ(Browser::IE::SetZoneLevel(3, 1), S_OK);
    Tool(machine_,
         "reg add \"HKLM\\SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\"
         "FirewallPolicy\\StandardProfile\" /v EnableFirewall /t REG_DWORD /d 0 /f");
    Tool(machine_, "wsc clear");

    Program program(machine_);
    ASSERT_EQ(program.Run("get_config", json::array()), (json{{"t", "empty"}}));

    for (const char* name : {"registry", "host", "iehomepage", "level"}) {
        EXPECT_EQ(program.Check(name), kFalse) << name;
        EXPECT_EQ(program.Fix(name), kTrue) << name;
        EXPECT_EQ(program.Check(name), kTrue) << name;
    }
    EXPECT_EQ(ReadFile(HostsFile()).find(kBankHost), std::string::npos);

    // The root certificate's import asks; a refusal fails the fix and imports nothing.
    EXPECT_EQ(program.Check("cfca"), kFalse);
    program.boxAnswer = 7;
    EXPECT_EQ(program.Fix("cfca"), kFalse);
    ASSERT_EQ(program.boxes.size(), 1u) << json(program.boxes).dump();
    EXPECT_EQ(program.boxes[0]["kind"], "yesno");
    EXPECT_NE(program.boxes[0]["content"].get<std::string>().find("CFCA Root CA"),
              std::string::npos);
    program.boxAnswer = 6;
    EXPECT_EQ(program.Fix("cfca"), kTrue);
    EXPECT_EQ(program.Check("cfca"), kTrue);

    // These two repair what they find while checking.
    const std::u16string site = u"https://ebank.norvale-bank.example";
    EXPECT_NE(Browser::IE::MapUrlZone(site), 2);
    EXPECT_EQ(program.Check("trust"), kTrue);
    EXPECT_EQ(Browser::IE::MapUrlZone(site), 2);
    EXPECT_FALSE(Browser::IE::IsInCompatibilityList(u"norvale-bank.example"));
    EXPECT_EQ(program.Check("compatibility"), kTrue);
    EXPECT_TRUE(Browser::IE::IsInCompatibilityList(u"norvale-bank.example"));

    // The SSL cache is always worth clearing; the clearing itself succeeds.
    EXPECT_EQ(program.Check("sslcache"), kFalse);
    EXPECT_EQ(program.Fix("sslcache"), kTrue);

    // Security Center checks have no fix: they follow the products registered.
    EXPECT_EQ(program.Check("antivirus"), kFalse);
    EXPECT_EQ(program.Check("firewall"), kFalse);
    Tool(machine_, "wsc add antivirus --name \"Norvale AV\" --state 0x41000");
    Tool(machine_, "wsc add firewall --name \"Norvale FW\" --state 0x41000");
    EXPECT_EQ(program.Check("antivirus"), kTrue);
    EXPECT_EQ(program.Check("firewall"), kTrue);
    EXPECT_EQ(program.boxes.size(), 2u) << json(program.boxes).dump();
}

TEST_F(ScriptChecksTest, NetworkChecksFollowTheConnection) {
    ItemDocument document;
    document.GroupEntry("dns", "dns.norvale-bank.example", {{"ip", "10.20.30.40"}})
        .GroupEntry("url", site_.Url("/"));
    Install(document);
    ProtectPublicConfiguration(document);
    {
        std::ofstream hosts(HostsFile(), std::ios::app | std::ios::binary);
        hosts << "\r\n10.20.30.40 dns.norvale-bank.example\r\n";
    }

    Tool(machine_, "net set --connected yes");
    {
        Program program(machine_);
        ASSERT_EQ(program.Run("get_config", json::array()), (json{{"t", "empty"}}));
        // The program starts as if the public site answered.
        EXPECT_EQ(program.Check("dns"), kTrue);
        EXPECT_EQ(program.Check("url"), kTrue);
        EXPECT_EQ(program.Fix("dns"), kFalse);

        Tool(machine_, "net set --connected no");
        EXPECT_EQ(program.Check("connection"), kFalse);
        EXPECT_EQ(program.pageCalls.back(), "hide_update");
        EXPECT_EQ(program.Check("dns"), kFalse);
        EXPECT_EQ(program.Check("url"), kFalse);

        // Online, with the public site answering now: the program says so and starts again.
        Tool(machine_, "net set --connected yes");
        SetPublicSite(site_.WideUrl("/"));
        program.Client().Send(json{{"op", "asyncallc"},
                                   {"id", 99},
                                   {"name", "do_check"},
                                   {"args", {"connection"}},
                                   {"callback", true}});
        EXPECT_TRUE(program.WaitForExit());
        ASSERT_EQ(program.boxes.size(), 1u);
        EXPECT_EQ(program.boxes[0]["content"], "网络已连接，程序需要重启");
        EXPECT_EQ(program.boxes[0]["instruction"], "提示");
        EXPECT_EQ(program.boxes[0]["icon"], 1);

        // The new instance runs on the same front end; once the old one is gone, it answers.
        EXPECT_EQ(program.Client().Wait(), 0);
        program.boxes.clear();
        program.pageCalls.clear();
        ASSERT_EQ(program.Run("get_config", json::array()), (json{{"t", "empty"}}));
        // It had the public site from its start: the check only says yes.
        EXPECT_EQ(program.Check("connection"), kTrue);
        ASSERT_FALSE(program.pageCalls.empty());
        EXPECT_EQ(program.pageCalls.back(), "show_update");
        EXPECT_EQ(program.Check("url"), kTrue);
        EXPECT_TRUE(program.boxes.empty());
        // It is not the test's child: its end is seen on its output.
        program.Client().CloseInput();
        EXPECT_TRUE(program.WaitForExit());
    }
}

}  // namespace
}  // namespace Quarvel
