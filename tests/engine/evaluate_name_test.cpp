// EvaluateCheck by name: the configuration's check groups with the rules for each type, the
// built-in checks, and the values the "level" fix writes only where they exist.
#include "assistant/engine/evaluate_check.h"
#include "assistant/engine/registry_value_if_dword.h"
#include "engine_fixture.h"
#include "platform/registry_api.h"
#include "support/http_test_server.h"
#include "system/ie_zones.h"

namespace Quarvel::Assistant::Testing {
namespace {

using namespace Platform;

// The file the dns check reads; the test writes it into the image.
constexpr char16_t kHostsFile[] = u"C:\\Windows\\System32\\drivers\\etc\\hosts";
// Per-user settings for zone 2, the trusted zone; the level test sets policy value 2101 here.
constexpr char16_t kTrustedZoneKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\2";

// Stands in for the network: both calls follow state, and CheckConnection counts how often it is
// called.
class FakeNetwork : public NetworkContext {
  public:
    std::int32_t NetworkState() override { return state; }
    bool CheckConnection() override {
        ++connectionChecks;
        return state != 0;
    }
    // 2 is the only state under which the dns and url checks pass below; CheckConnection passes
    // for any nonzero state.
    std::int32_t state = 2;
    int connectionChecks = 0;
};

class EvaluateNameTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A 32-bit assistant on 64-bit Windows 7.
        UseImage(WindowsRelease::Win7, Architecture::X64);
    }
    // Appends to the shared configuration singleton; a group whose type equals a check name is
    // used instead of the built-in check of that name.
    static void AddGroup(const std::string& type, std::vector<Model::ConfigEntry> entries) {
        Model::ItemConfiguration::Instance().groups.push_back({type, std::move(entries)});
    }
    bool Evaluate(std::u16string_view name, CheckMode mode) {
        return EvaluateCheck(name, mode, network_);
    }

    FakeNetwork network_;
};

TEST_F(EvaluateNameTest, DnsAndUrlPassOnlyWhileThePublicSiteAnswers) {
    WriteLinuxFile(LinuxPath(kHostsFile), "127.0.0.1 localhost\n10.1.2.3 ebank.norvale.example\n");
    TestSupport::HttpTestServer site;
    site.Serve("/", TestSupport::HttpReply::Text("bank"));
    AddGroup("dns", {Entry("ebank.norvale.example", {{"ip", "10.1.2.3|10.1.2.4"}})});
    AddGroup("url", {Entry(site.Url("/"))});

    const struct {
        const char16_t* name;
        std::int32_t state;
        CheckMode mode;
        bool expected;
    } cases[] = {
        {u"dns", 2, CheckMode::Check, true},  {u"dns", 1, CheckMode::Check, false},
        {u"dns", 0, CheckMode::Check, false}, {u"dns", 2, CheckMode::Fix, false},
        {u"url", 2, CheckMode::Check, true},  {u"url", 1, CheckMode::Check, false},
        {u"url", 0, CheckMode::Check, false},
    };
    // The network state is changed before each evaluation, so every case uses only its own state.
    for (const auto& c : cases) {
        network_.state = c.state;
        EXPECT_EQ(Evaluate(c.name, c.mode), c.expected)
            << Utf16ToUtf8(c.name) << " state " << c.state << " fix " << (c.mode == CheckMode::Fix);
    }
}

// Running the trust check in Check mode is enough to move the site into zone 2.
TEST_F(EvaluateNameTest, TrustIsRepairedByItsCheck) {
    const std::u16string site = u"https://ebank.norvale.example";
    AddGroup("trust", {Entry(Utf16ToUtf8(site))});
    ASSERT_NE(Browser::IE::MapUrlZone(site), 2);
    EXPECT_TRUE(Evaluate(u"trust", CheckMode::Check));
    EXPECT_EQ(Browser::IE::MapUrlZone(site), 2);
}

// Unknown names fail in both modes; the sslcache and iecache checks fail in Check mode but succeed
// in Fix mode, and the connection check asks the network once per call.
TEST_F(EvaluateNameTest, GroupsHideBuiltInChecksAndUnknownNamesFail) {
    // The fresh image's firewall is on, so the built-in check would pass; a group of that type
    // names no kind and runs nothing.
    EXPECT_TRUE(Evaluate(u"firewall", CheckMode::Check));
    // Once a group named "firewall" exists, the name no longer reaches the built-in check, and the
    // group's entry runs nothing.
    AddGroup("firewall", {Entry("anything")});
    EXPECT_FALSE(Evaluate(u"firewall", CheckMode::Check));

    EXPECT_FALSE(Evaluate(u"no-such-check", CheckMode::Check));
    EXPECT_FALSE(Evaluate(u"no-such-check", CheckMode::Fix));
    EXPECT_FALSE(Evaluate(u"sslcache", CheckMode::Check));
    EXPECT_TRUE(Evaluate(u"sslcache", CheckMode::Fix));
    EXPECT_FALSE(Evaluate(u"iecache", CheckMode::Check));
    EXPECT_TRUE(Evaluate(u"iecache", CheckMode::Fix));

    network_.state = 1;
    EXPECT_TRUE(Evaluate(u"connection", CheckMode::Check));
    network_.state = 0;
    EXPECT_FALSE(Evaluate(u"connection", CheckMode::Fix));
    // One CheckConnection call for each of the two "connection" evaluations.
    EXPECT_EQ(network_.connectionChecks, 2);
}

// Zone 3 is the Internet zone, which starts at its recommended level, so the check passes before
// anything is changed.
TEST_F(EvaluateNameTest, LevelIsCheckedAndRepairedPerZone) {
    int current = -1;
    int recommended = -1;
    ASSERT_EQ(Browser::IE::GetZoneLevel(3, &current, &recommended), S_OK);
    ASSERT_EQ(current, recommended);
    EXPECT_TRUE(Evaluate(u"level", CheckMode::Check));

    // The Internet zone lowered to "low" and a trusted-zone policy that the fix must enable.
    ASSERT_EQ(Browser::IE::SetZoneLevel(3, 1), S_OK);
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, kTrustedZoneKey, u"2101", 3), ERROR_SUCCESS);
    EXPECT_FALSE(Evaluate(u"level", CheckMode::Check));
    EXPECT_TRUE(Evaluate(u"level", CheckMode::Fix));
    ASSERT_EQ(Browser::IE::GetZoneLevel(3, &current, &recommended), S_OK);
    EXPECT_EQ(current, recommended);
    // 7 is not a value the repair writes; it reads 0 only if RegReadDword filled it in.
    DWORD value = 7;
    EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, kTrustedZoneKey, u"2101", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(Evaluate(u"level", CheckMode::Check));
}

// A value is set only when the root is given by its full name, the key exists there and the value
// already exists as REG_DWORD.
TEST_F(EvaluateNameTest, RegistryValuesAreWrittenOnlyWhereTheyExistAsThatType) {
    const std::u16string key = u"Software\\NorvaleTest\\Policies";
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, key, u"dword", 3), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(HKEY_CURRENT_USER, key, u"text", u"3"), ERROR_SUCCESS);
    const DWORD zero = 0;
    const struct {
        const char* root;
        const char* name;
        bool written;
    } cases[] = {
        {"HKEY_CURRENT_USER", "dword", true},
        {"HKEY_CURRENT_USER", "text", false},     // another type
        {"HKEY_CURRENT_USER", "missing", false},  // never created
        {"HKCU", "dword", false},                 // roots by their full name only
        {"HKEY_LOCAL_MACHINE", "dword", false},   // no such key there
    };
    for (const auto& c : cases) {
        // Reset to 3 before each case, so the read-back shows whether this call wrote the 0.
        ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, key, u"dword", 3), ERROR_SUCCESS);
        EXPECT_EQ(SetRegistryValueIfDword(c.root, "Software\\NorvaleTest\\Policies", c.name,
                                          REG_DWORD, &zero),
                  c.written)
            << c.root << " " << c.name;
        // 9 only shows whether RegReadDword filled the variable.
        DWORD value = 9;
        EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, key, u"dword", &value), ERROR_SUCCESS);
        EXPECT_EQ(value, c.written ? 0u : 3u) << c.root << " " << c.name;
    }
    // The REG_SZ value keeps its "3", and "missing" was not created.
    std::u16string text;
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, u"text", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"3");
    DWORD missing = 0;
    EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, key, u"missing", &missing), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace Quarvel::Assistant::Testing
