// The main program driven through its script front end (--script): start-up, settings and
// the retrieval of the item configuration, as the page sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/text_convert.h"
#include "config_wrap.h"
#include "key_files.h"
#include "platform/file_api.h"
#include "platform/machine_image.h"
#include "platform/registry_api.h"
#include "support/http_test_server.h"
#include "support/script_client.h"
#include "support/temporary_machine.h"

namespace Quarvel {
namespace {

using nlohmann::json;
using TestSupport::Bstr;
using TestSupport::HttpReply;
using TestSupport::HttpTestServer;
using TestSupport::I4;
using TestSupport::ScriptClient;

// The result of a command that answers nothing, and also what the page replies to each setItemInfo
// call.
const json kEmpty = {{"t", "empty"}};

// Three items for the public server, wrapped with the suite's key before serving; the second has
// an empty keyid, and get_data reads bank_url from it.
constexpr const char* kThreeItems = R"(<?xml version="1.0" encoding="UTF-8"?>
<checkitems>
  <data name="bank_url">http://bank.example/</data>
  <item name="安全控件" type="control" flag="safe"/>
  <item name="签名控件" type="control" keyid="" flag="sign"/>
  <item name="USB Key 驱动" type="key" keyid="096e|0702" flag="drive"/>
</checkitems>)";

// Served as plain text by the intranet server, without wrapping.
constexpr const char* kIntranetItems = R"(<checkitems>
  <item name="内网控件" type="control" flag="safe"/>
</checkitems>)";

// A URL nobody answers: a server that was started and stopped again.
std::string DeadUrl(const std::string& path) {
    HttpTestServer gone;
    return gone.Url(path);
}

class ScriptFrontTest : public ::testing::Test {
  protected:
    // Creates one key pair for the whole suite in a directory named by process id; Wrap reads
    // bank.pub from it and Install points the program at bank.key.
    static void SetUpTestSuite() {
        keyDir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                            ("norvale-app-keys-" + std::to_string(getpid())));
        std::filesystem::create_directories(*keyDir_);
        std::string error;
        ASSERT_TRUE(ConfigTool::GenerateKeyPair((*keyDir_ / "bank").string(),
                                                ConfigTool::kConfigurationKeyBits, error))
            << error;
    }
    // Removes the keys; keyDir_ was allocated in SetUpTestSuite.
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*keyDir_);
        delete keyDir_;
    }

    static std::string Wrap(const std::string& document) {
        std::string error;
        auto key = ConfigTool::LoadPublicKey((*keyDir_ / "bank.pub").string(), error);
        EXPECT_TRUE(key) << error;
        return ConfigTool::WrapConfiguration(document, key.get());
    }

    // The installation's settings in the image, as the installer writes them.
    void Install(const std::string& site, const std::string& publicConfig,
                 const std::string& intranetConfig) {
        using namespace Platform;
        Platform::CurrentMachine();
        const auto key = kInstallationKey;
        ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, key, kPublicSiteUrlValue, Utf8ToUtf16(site)),
                  0);
        ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, key, kPublicConfigUrlValue,
                                 Utf8ToUtf16(publicConfig)),
                  0);
        ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, key, kIntranetConfigUrlValue,
                                 Utf8ToUtf16(intranetConfig)),
                  0);
        // The key path is converted to Windows form because the program reads it from inside the
        // image.
        ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, key, kConfigKeyFileValue,
                                 Platform::ToWindowsPath((*keyDir_ / "bank.key").string())),
                  0);
    }

    // Extra arguments go after --script; PageNumberFromTheCommandLine passes its page arguments
    // this way.
    std::unique_ptr<ScriptClient> Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--machine", machine_.ImageDirectory().string(),
                                         "--script"};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<ScriptClient>(NORVALE_PROGRAM, args);
    }

    // Synchronous call: answers each dialog that comes before the result with OK and keeps it in
    // dialogs_, then expects a result line carrying the same id.
    static json Callc(ScriptClient& host, int id, const json& name, const json& args) {
        host.Send(json{{"op", "callc"}, {"id", id}, {"name", name}, {"args", args}});
        json line = host.Next();
        // Message boxes come first; the test answers them with OK.
        while (line.value("op", "") == "dialog") {
            // dialogs_ is static and collects across calls until a test clears it.
            dialogs_.push_back(line);
            host.Send(json{{"op", "reply"}, {"id", line["id"]}, {"hr", 0}, {"value", I4(1)}});
            line = host.Next();
        }
        EXPECT_EQ(line["op"], "result");
        EXPECT_EQ(line["id"], id);
        return line["value"];
    }

    // Runs get_config; every page call is answered; returns the setItemInfo calls in order.
    static std::vector<json> GetConfig(ScriptClient& host, std::optional<json>* dialog = nullptr) {
        // Asynchronous call with a callback, so the setItemInfo calls to the page arrive as call
        // lines before the callback.
        host.Send(json{{"op", "asyncallc"},
                       {"id", 100},
                       {"name", "get_config"},
                       {"args", json::array()},
                       {"callback", true}});
        std::vector<json> calls;
        for (json line = host.Next(); !line.is_null(); line = host.Next()) {
            const std::string op = line["op"];
            // Each call line is one setItemInfo call; its arguments are kept in order and the
            // page's reply is the empty result.
            if (op == "call") {
                calls.push_back(line["args"]);
                host.Send(json{{"op", "reply"}, {"id", line["id"]}, {"hr", 0}, {"value", kEmpty}});
            } else if (op == "dialog") {
                if (dialog) *dialog = line;
                // The failure dialog is answered with OK; with the dialog recorded, the loop keeps
                // reading past the callback until the exit line.
                host.Send(json{{"op", "reply"}, {"id", line["id"]}, {"hr", 0}, {"value", I4(1)}});
            } else if (op == "callback") {
                EXPECT_EQ(line["value"], kEmpty) << line.dump();
                // A run that fails ends the program: the callback may still come before the
                // end, so read on to the exit line.
                if (!dialog || !dialog->has_value()) break;
            } else if (op == "exit") {
                calls.push_back(line);
                break;
            }
        }
        return calls;
    }

    TestSupport::TemporaryMachine machine_;
    static inline std::filesystem::path* keyDir_ = nullptr;
    static inline std::vector<json> dialogs_;
};

TEST_F(ScriptFrontTest, SettingsRoundTripAndTypeErrors) {
    Install(DeadUrl("/"), DeadUrl("/c"), DeadUrl("/n"));
    auto host = Start();
    dialogs_.clear();
    // Setting names are matched without regard to case: userType is read back as UserType, HTKey
    // as htkey.
    EXPECT_EQ(Callc(*host, 1, "save_settings", {"userType", "2"}), kEmpty);
    EXPECT_EQ(Callc(*host, 2, "load_settings", {"UserType", "0"}), Bstr("2"));
    EXPECT_EQ(Callc(*host, 3, "save_settings", {"HTKey", 7}), kEmpty);
    // A saved integer is read back as an integer when the default is an integer.
    EXPECT_EQ(Callc(*host, 4, "load_settings", {"htkey", 0}), I4(7));
    // A value saved as an integer does not read as a string: the default comes back.
    EXPECT_EQ(Callc(*host, 5, "load_settings", {"HTKey", "none"}), Bstr("none"));
    EXPECT_TRUE(dialogs_.empty());

    // Each refused call returns the empty result and shows exactly one error dialog, whose
    // content, instruction, title and icon 5 are checked.
    const struct {
        std::string command;
        json args;
        std::string message;
    } errors[] = {
        {"save_settings", {1, "x"}, "save_settings第2个参数应该为String类型！"},
        {"save_settings",
         {"Dns", {{"t", "r8"}, {"v", 1.5}}},
         "save_settings第3个参数使用了不支持的类型！"},
        {"load_settings", {true, "x"}, "load_settings第2个参数应该为String类型！"},
        {"load_settings", {"Dns"}, "load_settings第3个参数使用了不支持的类型！"},
    };
    // Ids start at 10, clear of the calls above.
    int id = 10;
    for (const auto& error : errors) {
        dialogs_.clear();
        EXPECT_EQ(Callc(*host, id++, error.command, error.args), kEmpty) << error.message;
        ASSERT_EQ(dialogs_.size(), 1u) << error.message;
        EXPECT_EQ(dialogs_[0]["content"], error.message);
        EXPECT_EQ(dialogs_[0]["instruction"], "错误");
        EXPECT_EQ(dialogs_[0]["title"], "Norvale银行网银助手");
        EXPECT_EQ(dialogs_[0]["icon"], 5);
    }
    // The refused save stored nothing.
    EXPECT_EQ(Callc(*host, id++, "load_settings", {"Dns", "unset"}), Bstr("unset"));
    // Names and numbers reach the same command; unknown names and "ui_notify" do nothing.
    EXPECT_EQ(Callc(*host, id++, 4, {"userType", "0"}), Bstr("2"));
    EXPECT_EQ(Callc(*host, id++, "ui_notify", json::array()), kEmpty);
    // Command names, unlike setting names, are case-sensitive: Load_Settings is unknown and
    // answers empty.
    EXPECT_EQ(Callc(*host, id++, "Load_Settings", {"userType", "0"}), kEmpty);
}

TEST_F(ScriptFrontTest, ProtectedConfigurationFromThePublicServer) {
    HttpTestServer bank;
    bank.Serve("/", HttpReply::Status(404));  // an HTTP error still counts as answered
    bank.Serve("/download/helper/item_Norvale.xml.txt", HttpReply::Text(Wrap(kThreeItems)));
    // The public site answers, so the wrapped document from the public URL is used and the dead
    // intranet URL does not matter.
    Install(bank.Url("/"), bank.Url("/download/helper/item_Norvale.xml.txt"), DeadUrl("/nw.xml"));
    auto host = Start();
    const std::vector<json> calls = GetConfig(*host);

    // Three items times four properties, ordered by item then property: for i = 6, index 6/4 = 1
    // and property 6%4 = 2, which is keyid of the second item.
    ASSERT_EQ(calls.size(), 12u);
    const char* properties[] = {"name", "type", "keyid", "flag"};
    const char* names[] = {"安全控件", "签名控件", "USB Key 驱动"};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::size_t index = i / 4;
        EXPECT_EQ(calls[i][0], (json{{"t", "ui4"}, {"v", index}})) << i;
        EXPECT_EQ(calls[i][1], Bstr(properties[i % 4])) << i;
    }
    for (std::size_t item = 0; item < 3; ++item) EXPECT_EQ(calls[item * 4][2], Bstr(names[item]));
    // The empty keyid attribute still arrives as an empty string.
    EXPECT_EQ(calls[6], (json::array({{{"t", "ui4"}, {"v", 1}}, Bstr("keyid"), Bstr("")})));
    // calls[10] is the third item's keyid, the pipe-separated pair taken as written.
    EXPECT_EQ(calls[10][2], Bstr("096e|0702"));
    EXPECT_EQ(Callc(*host, 1, "get_data", {"bank_url"}), Bstr("http://bank.example/"));
    // An unknown data name gives an empty string, not the empty result.
    EXPECT_EQ(Callc(*host, 2, "get_data", {"missing"}), Bstr(""));
}

TEST_F(ScriptFrontTest, CachedCopyServesWhenThePublicDownloadFails) {
    HttpTestServer site;
    site.Serve("/", HttpReply::Text("home"));
    auto config = std::make_unique<HttpTestServer>();
    config->Serve("/item.txt", HttpReply::Text(Wrap(kThreeItems)));
    HttpTestServer intranet;
    intranet.Serve("/nw.xml", HttpReply::Text(kIntranetItems));
    Install(site.Url("/"), config->Url("/item.txt"), intranet.Url("/nw.xml"));
    {
        // The first run downloads the public document; the block ends that instance before the
        // next starts, since a second running instance ends silently.
        auto host = Start();
        EXPECT_EQ(GetConfig(*host).size(), 12u);
    }
    // Stops the configuration server while the site keeps answering, so the download fails but the
    // public side is still reachable.
    config.reset();
    auto host = Start();
    const std::vector<json> calls = GetConfig(*host);
    // The second run still gets all three items, from the copy kept by the first run.
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[0][2], Bstr("安全控件"));
    // The public side answered, so the intranet was never asked.
    EXPECT_TRUE(intranet.Requests().empty());
}

TEST_F(ScriptFrontTest, IntranetServesWhenThePublicSideIsUnreachable) {
    HttpTestServer intranet;
    intranet.Serve("/nw.xml", HttpReply::Text(kIntranetItems));
    // With both public URLs dead, the plain intranet document is read: one item, four calls.
    Install(DeadUrl("/"), DeadUrl("/item.txt"), intranet.Url("/nw.xml"));
    auto host = Start();
    const std::vector<json> calls = GetConfig(*host);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0][2], Bstr("内网控件"));
}

TEST_F(ScriptFrontTest, NoSourceShowsTheErrorAndEndsTheProgram) {
    Install(DeadUrl("/"), DeadUrl("/item.txt"), DeadUrl("/nw.xml"));
    auto host = Start();
    std::optional<json> dialog;
    // Passing a dialog makes GetConfig read past the callback to the exit line.
    const std::vector<json> calls = GetConfig(*host, &dialog);
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ((*dialog)["content"], "获取配置失败，请检查您的网络。");
    EXPECT_EQ((*dialog)["instruction"], "错误");
    // No setItemInfo: the only line collected is the program's end.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["op"], "exit");
    // The program ends with code 0 even after this failure.
    EXPECT_EQ(host->Wait(), 0);
}

TEST_F(ScriptFrontTest, PageNumberFromTheCommandLine) {
    Install(DeadUrl("/"), DeadUrl("/c"), DeadUrl("/n"));
    const struct {
        std::vector<std::string> arguments;
        int page;
    } cases[] = {{{"3"}, 3}, {{"x"}, 0}, {{"3", "4"}, 0}, {{}, 0}};
    for (const auto& c : cases) {
        auto host = Start(c.arguments);
        EXPECT_EQ(Callc(*host, 1, "get_pageNumber", json::array()), I4(c.page));
    }
}

TEST_F(ScriptFrontTest, ASecondInstanceEndsSilentlyAndLeavesTheFirstAlone) {
    Install(DeadUrl("/"), DeadUrl("/c"), DeadUrl("/n"));
    auto first = Start();
    // The first instance stores a setting before the second starts.
    EXPECT_EQ(Callc(*first, 1, "save_settings", {"Connect", "1"}), kEmpty);
    auto second = Start();
    EXPECT_TRUE(second->Next().is_null());  // not even an exit line
    EXPECT_EQ(second->Wait(), 0);
    // The first instance still answers and still holds the setting saved before the second ran.
    EXPECT_EQ(Callc(*first, 2, "load_settings", {"Connect", "0"}), Bstr("1"));
}

}  // namespace
}  // namespace Quarvel
