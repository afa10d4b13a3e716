/*
 * Checks how the current user's proxy configuration is read from the Internet Settings registry
 * key. Each test writes registry values directly, then compares them with what
 * GetIEProxyConfigForCurrentUser returns.
 */
#include "platform/internet_settings.h"
#include "machine_fixture.h"
#include "platform/registry_api.h"

namespace Quarvel::Platform::Testing {
namespace {

constexpr std::u16string_view kSettings =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

class InternetSettingsTest : public MachineTest {};

TEST_F(InternetSettingsTest, ProxyCountsOnlyWhileEnabled) {
    struct Case {
        const char* label;
        DWORD proxyEnable;
        const char16_t* autoConfigUrl;  // null: not set
        std::optional<std::u16string> proxy;
        std::optional<std::u16string> bypass;
    };
    // The proxy server and bypass list count only while ProxyEnable is nonzero, but AutoConfigURL
    // is returned whatever ProxyEnable holds.
    const std::vector<Case> cases = {
        {"disabled", 0, nullptr, std::nullopt, std::nullopt},
        {"enabled", 1, nullptr, u"proxy.bank.example:8080", u"*.local;<local>"},
        {"disabled with script", 0, u"http://wpad/proxy.pac", std::nullopt, std::nullopt},
        {"enabled with script", 1, u"http://wpad/proxy.pac", u"proxy.bank.example:8080",
         u"*.local;<local>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, kSettings, u"ProxyEnable", c.proxyEnable),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegWriteString(HKEY_CURRENT_USER, kSettings, u"ProxyServer",
                                 u"proxy.bank.example:8080"),
                  ERROR_SUCCESS);
        ASSERT_EQ(
            RegWriteString(HKEY_CURRENT_USER, kSettings, u"ProxyOverride", u"*.local;<local>"),
            ERROR_SUCCESS);
        UniqueHKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettings, 0, KEY_ALL_ACCESS, key.Put()),
                  ERROR_SUCCESS);
        // The result is ignored because the value is absent in the first case. Deleting it keeps
        // one case's URL from carrying over into the next.
        RegDeleteValueW(key.Get(), u"AutoConfigURL");
        if (c.autoConfigUrl) {
            ASSERT_EQ(
                RegWriteString(HKEY_CURRENT_USER, kSettings, u"AutoConfigURL", c.autoConfigUrl),
                ERROR_SUCCESS);
        }
        IEProxyConfig config;
        ASSERT_TRUE(GetIEProxyConfigForCurrentUser(&config));
        EXPECT_EQ(config.proxy, c.proxy);
        EXPECT_EQ(config.proxyBypass, c.bypass);
        EXPECT_EQ(config.autoConfigUrl,
                  c.autoConfigUrl ? std::optional<std::u16string>(c.autoConfigUrl) : std::nullopt);
        // With no connection record written, auto-detection stays off in every case.
        EXPECT_FALSE(config.autoDetect);
    }
}

TEST_F(InternetSettingsTest, AutoDetectComesFromTheConnectionSettings) {
    // Writes a binary connection record under Connections, so the test shows the reader takes the
    // auto-detect setting from DefaultConnectionSettings.
    const std::vector<BYTE> record = {0x46, 0, 0, 0, 2, 0, 0, 0, 0x09, 0, 0, 0};
    UniqueHKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, std::u16string(kSettings) + u"\\Connections", 0,
                              KEY_ALL_ACCESS, key.Put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), u"DefaultConnectionSettings", REG_BINARY, record.data(),
                             static_cast<DWORD>(record.size())),
              ERROR_SUCCESS);
    IEProxyConfig config;
    ASSERT_TRUE(GetIEProxyConfigForCurrentUser(&config));
    EXPECT_TRUE(config.autoDetect);
}

TEST_F(InternetSettingsTest, AUserWithoutSettingsGetsAnEmptyConfiguration) {
    // Deleting the whole key leaves the user with no settings at all. autoDetect is preset to true
    // to show that the call still succeeds and overwrites the field instead of leaving it as it
    // was.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, kSettings), ERROR_SUCCESS);
    IEProxyConfig config;
    config.autoDetect = true;
    ASSERT_TRUE(GetIEProxyConfigForCurrentUser(&config));
    EXPECT_FALSE(config.autoDetect);
    EXPECT_EQ(config.proxy, std::nullopt);
    EXPECT_EQ(config.autoConfigUrl, std::nullopt);
}

}  // namespace
}  // namespace Quarvel::Platform::Testing
