// The Security Center, firewall and Automatic Updates probes against the products and registry
// values of a machine image.
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/registry_api.h"
#include "platform/security_center_store.h"
#include "platform/security_settings.h"
#include "system/security_center.h"
#include "system/wmi_connection.h"
#include "system_fixture.h"

namespace Quarvel::System::Security {
namespace {

using namespace Platform;
using Testing::SystemTest;

class SecurityCenterTest : public SystemTest {
  protected:
    void TearDown() override {
        // Removes the capturing handler so that no later message box calls into a destroyed
        // fixture.
        SetMessageBoxHandler(nullptr);
        SystemTest::TearDown();
    }

    // Adds one current-generation product to root\SecurityCenter2 with only a name and a
    // productState. The caller chooses the state's WmiValue type, so a wrong type can be tested.
    static void AddCurrent(const char16_t* className, std::u16string name, WmiValue state) {
        ASSERT_EQ(AddSecurityCenterInstance({0,
                                             kSecurityCenter2Namespace,
                                             className,
                                             {{u"displayName", WmiValue::Text(std::move(name))},
                                              {u"productState", std::move(state)}}}),
                  ERROR_SUCCESS);
    }

    // Counts the message boxes shown and keeps the last one.
    void CaptureMessageBoxes() {
        // Records the box and answers IDOK, so no box waits for a user.
        SetMessageBoxHandler([this](std::u16string_view text, std::u16string_view caption, UINT) {
            ++boxes_;
            lastText_ = text;
            lastCaption_ = caption;
            return IDOK;
        });
    }

    // The number of boxes shown since CaptureMessageBoxes, and the text and caption of the last
    // one.
    int boxes_ = 0;
    std::u16string lastText_;
    std::u16string lastCaption_;
};

TEST_F(SecurityCenterTest, ProductStateDecodesEnabledAndUpToDate) {
    struct Case {
        std::uint32_t state;
        bool enabled;
        bool upToDate;
    };
    // Enabled is bit 12 (0x1000), and up to date means a zero low byte. For 0x41010, bit 12 is set
    // and the low byte is 0x10, so the product is on but out of date; for 0x60010, bit 12 is clear
    // and the low byte is 0x10, so it is neither.
    const Case cases[] = {
        {0x41000, true, true},   // on, signatures current
        {0x41010, true, false},  // on, signatures out of date
        {0x40000, false, true},  // off
        {0x61100, true, true},   // other bits of the second byte do not count
        {0x60010, false, false},
    };
    for (const Case& c : cases) {
        // Each name carries its state in decimal, so products can be matched to cases.
        AddCurrent(kAntiVirusProductClass, u"AV " + Utf8ToUtf16(std::to_string(c.state)),
                   WmiValue::Int32(static_cast<std::int32_t>(c.state)));
    }
    std::vector<AntiVirusProductInfo> products;
    ASSERT_EQ(QueryAntiVirusProducts(&products), S_OK);
    ASSERT_EQ(products.size(), std::size(cases));
    // Products come back in the order they were added, which the index match relies on.
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.state);
        EXPECT_EQ(products[i].name, u"AV " + Utf8ToUtf16(std::to_string(c.state)));
        EXPECT_EQ(products[i].enabled, c.enabled);
        EXPECT_EQ(products[i].upToDate, c.upToDate);
        // Current-generation products carry no company or version.
        EXPECT_TRUE(products[i].company.empty());
        EXPECT_TRUE(products[i].version.empty());
    }
}

TEST_F(SecurityCenterTest, FirewallProductsAreReadFromTheirOwnClass) {
    AddCurrent(kFirewallProductClass, u"Wall On", WmiValue::Int32(0x41000));
    AddCurrent(kFirewallProductClass, u"Wall Off", WmiValue::Int32(0x40000));
    // The antivirus instance must not appear among the firewalls.
    AddCurrent(kAntiVirusProductClass, u"Scanner", WmiValue::Int32(0x41000));
    std::vector<FirewallProductInfo> products;
    ASSERT_EQ(QueryFirewallProducts(&products), S_OK);
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[0].name, u"Wall On");
    EXPECT_TRUE(products[0].enabled);
    EXPECT_EQ(products[1].name, u"Wall Off");
    EXPECT_FALSE(products[1].enabled);
}

TEST_F(SecurityCenterTest, XpProductsCarryTheirOldFields) {
    UseImage(WindowsRelease::XP, Architecture::X86);
    // XP products use the older namespace and fields, and enabled and up to date come from their
    // own booleans.
    ASSERT_EQ(AddSecurityCenterInstance({0,
                                         kSecurityCenterNamespace,
                                         kAntiVirusProductClass,
                                         {{u"displayName", WmiValue::Text(u"Old AV")},
                                          {u"companyName", WmiValue::Text(u"Vendor Ltd")},
                                          {u"versionNumber", WmiValue::Text(u"8.1.2")},
                                          {u"onAccessScanningEnabled", WmiValue::Bool(true)},
                                          {u"productUptoDate", WmiValue::Bool(false)},
                                          // The newer field means nothing in the old namespace.
                                          {u"productState", WmiValue::Int32(0x41000)}}}),
              ERROR_SUCCESS);
    ASSERT_EQ(AddSecurityCenterInstance({0,
                                         kSecurityCenterNamespace,
                                         kFirewallProductClass,
                                         {{u"displayName", WmiValue::Text(u"Old Wall")},
                                          {u"companyName", WmiValue::Text(u"Wall Co")},
                                          {u"versionNumber", WmiValue::Text(u"2.0")},
                                          {u"enabled", WmiValue::Bool(true)}}}),
              ERROR_SUCCESS);
    // XP has no root\SecurityCenter2 at all.
    EXPECT_EQ(AddSecurityCenterInstance({0, kSecurityCenter2Namespace, kFirewallProductClass, {}}),
              ERROR_PATH_NOT_FOUND);

    std::vector<AntiVirusProductInfo> antivirus;
    ASSERT_EQ(QueryAntiVirusProducts(&antivirus), S_OK);
    ASSERT_EQ(antivirus.size(), 1u);
    EXPECT_EQ(antivirus[0].name, u"Old AV");
    EXPECT_EQ(antivirus[0].company, u"Vendor Ltd");
    EXPECT_EQ(antivirus[0].version, u"8.1.2");
    EXPECT_TRUE(antivirus[0].enabled);
    // upToDate is false even though productState 0x41000 would mean current, so the old boolean
    // alone decides.
    EXPECT_FALSE(antivirus[0].upToDate);

    std::vector<FirewallProductInfo> firewalls;
    ASSERT_EQ(QueryFirewallProducts(&firewalls), S_OK);
    ASSERT_EQ(firewalls.size(), 1u);
    EXPECT_EQ(firewalls[0].name, u"Old Wall");
    EXPECT_EQ(firewalls[0].company, u"Wall Co");
    EXPECT_EQ(firewalls[0].version, u"2.0");
    // The old firewall's enabled flag is read directly.
    EXPECT_TRUE(firewalls[0].enabled);
}

TEST_F(SecurityCenterTest, TheNewerNamespaceWinsWhereBothExist) {
    // A product left in the old namespace of a Windows 7 image is not what Windows 7 reports.
    ASSERT_EQ(AddSecurityCenterInstance({0,
                                         kSecurityCenterNamespace,
                                         kAntiVirusProductClass,
                                         {{u"displayName", WmiValue::Text(u"Stale")},
                                          {u"onAccessScanningEnabled", WmiValue::Bool(true)}}}),
              ERROR_SUCCESS);
    std::vector<AntiVirusProductInfo> products;
    // The stale product in the old namespace is not reported, so the result is WBEM_S_FALSE with
    // an empty list.
    EXPECT_EQ(QueryAntiVirusProducts(&products), WBEM_S_FALSE);
    EXPECT_TRUE(products.empty());
}

TEST_F(SecurityCenterTest, NoProductGivesOneAndEmptiesTheCallersList) {
    std::vector<AntiVirusProductInfo> antivirus(3);
    std::vector<FirewallProductInfo> firewalls(2);
    // Nothing found gives WBEM_S_FALSE (1), and the caller's prefilled lists are emptied.
    EXPECT_EQ(QueryAntiVirusProducts(&antivirus), WBEM_S_FALSE);
    EXPECT_EQ(QueryFirewallProducts(&firewalls), WBEM_S_FALSE);
    EXPECT_TRUE(antivirus.empty());
    EXPECT_TRUE(firewalls.empty());
    // Without a list the count still decides the result.
    AddCurrent(kFirewallProductClass, u"Wall", WmiValue::Int32(0x41000));
    EXPECT_EQ(QueryFirewallProducts(nullptr), S_OK);
    // A firewall exists but no antivirus, so each query answers only for its own class.
    EXPECT_EQ(QueryAntiVirusProducts(nullptr), WBEM_S_FALSE);
}

TEST_F(SecurityCenterTest, AnUnexpectedStateTypeShowsTheErrorBoxAndReadsAsZero) {
    CaptureMessageBoxes();
    // A productState given as text instead of an integer.
    AddCurrent(kAntiVirusProductClass, u"Text State", WmiValue::Text(u"0x41000"));
    std::vector<AntiVirusProductInfo> products;
    ASSERT_EQ(QueryAntiVirusProducts(&products), S_OK);
    ASSERT_EQ(products.size(), 1u);
    // 0: bit 12 clear (off), low byte zero (current).
    EXPECT_FALSE(products[0].enabled);
    EXPECT_TRUE(products[0].upToDate);
    // Exactly one box for the one read of the wrong type.
    EXPECT_EQ(boxes_, 1);
    EXPECT_EQ(lastCaption_, u"Error type");
    EXPECT_EQ(lastText_, u"Undesired type found");
}

TEST_F(SecurityCenterTest, IntegerReadsExtendByType) {
    CaptureMessageBoxes();
    struct Case {
        VARTYPE vt;
        std::int64_t bits;
        std::int64_t expected;
    };
    // Signed types sign-extend from their width and unsigned types zero-extend. 0xFF is -1 as
    // VT_I1 and 255 as VT_UI1; VT_INT counts as 32-bit signed, so 0x80000000 becomes INT32_MIN.
    const Case cases[] = {
        {VT_I1, 0xFF, -1},
        {VT_I2, 0xFFFE, -2},
        {VT_I4, 0xFFFFFFFD, -3},
        {VT_INT, 0x80000000, INT32_MIN},
        {VT_UI1, 0xFF, 255},
        {VT_UI2, 0xFFFE, 65534},
        {VT_UI4, 0xFFFFFFFD, 4294967293},
        {VT_I8, -5, -5},
        {VT_UI8, 7, 7},
    };
    for (const Case& c : cases) {
        // The property is given directly as a VARTYPE and raw bits.
        const WbemClassObject object({{u"value", {c.vt, c.bits, {}}}});
        // The VARTYPE labels a failing case.
        EXPECT_EQ(CEasyWMIObject(object).GetInteger(u"value"), c.expected) << c.vt;
    }
    const WbemClassObject other({{u"flag", WmiValue::Bool(true)}, {u"name", WmiValue::Text(u"x")}});
    const CEasyWMIObject object(other);
    EXPECT_EQ(boxes_, 0);
    EXPECT_EQ(object.GetInteger(u"missing"), 0);  // a failed read shows nothing
    EXPECT_EQ(boxes_, 0);
    // A boolean read as an integer is a wrong type: it reads as 0 and shows one box.
    EXPECT_EQ(object.GetInteger(u"flag"), 0);
    EXPECT_EQ(boxes_, 1);
    // Reads of the wrong type give false for GetBool and an empty string for GetString.
    EXPECT_TRUE(object.GetBool(u"flag"));
    EXPECT_FALSE(object.GetBool(u"name"));
    EXPECT_EQ(object.GetString(u"name"), u"x");
    EXPECT_EQ(object.GetString(u"flag"), u"");
}

TEST_F(SecurityCenterTest, FirewallFollowsTheCurrentProfile) {
    // The StandardProfile value decides the result; these values are written in the 64-bit view.
    const std::u16string standard = std::u16string(kFirewallPolicyKey) + u"\\StandardProfile";
    bool enabled = false;
    // A fresh image has the firewall on.
    ASSERT_EQ(IsWindowsFirewallEnabled(&enabled), S_OK);
    EXPECT_TRUE(enabled);

    ASSERT_EQ(RegWriteDword(HKEY_LOCAL_MACHINE, standard, u"EnableFirewall", 0, KEY_WOW64_64KEY),
              ERROR_SUCCESS);
    ASSERT_EQ(IsWindowsFirewallEnabled(&enabled), S_OK);
    EXPECT_FALSE(enabled);
    // Another profile does not decide it.
    ASSERT_EQ(
        RegWriteDword(HKEY_LOCAL_MACHINE, std::u16string(kFirewallPolicyKey) + u"\\PublicProfile",
                      u"EnableFirewall", 1, KEY_WOW64_64KEY),
        ERROR_SUCCESS);
    ASSERT_EQ(IsWindowsFirewallEnabled(&enabled), S_OK);
    EXPECT_FALSE(enabled);

    // With the whole policy key gone, the read fails with file-not-found as an HRESULT.
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, kFirewallPolicyKey), ERROR_SUCCESS);
    enabled = true;
    EXPECT_EQ(IsWindowsFirewallEnabled(&enabled), HResultFromWin32(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(enabled);  // untouched on failure
}

TEST_F(SecurityCenterTest, AutomaticUpdatesByNotificationLevel) {
    // 99 is not one of the levels, so each check shows that the call wrote level.
    DWORD level = 99;
    // A fresh image installs updates on a schedule.
    EXPECT_TRUE(IsAutomaticUpdatesEnabled(&level));
    EXPECT_EQ(level, 4u);

    struct Case {
        std::optional<DWORD> auOptions;  // nullopt: no value
        bool enabled;
        DWORD level;
    };
    // AUOptions 1 counts as off and 2, 3 and 4 as on; a missing value reads as off with level 0.
    // The first case deletes the fresh image's value, so the cases depend on their order.
    const Case cases[] = {
        {std::nullopt, false, 0}, {1, false, 1}, {2, true, 2}, {3, true, 3}, {4, true, 4},
    };
    for (const Case& c : cases) {
        if (c.auOptions) {
            ASSERT_EQ(RegWriteDword(HKEY_LOCAL_MACHINE, kAutoUpdateKey, u"AUOptions", *c.auOptions,
                                    KEY_WOW64_64KEY),
                      ERROR_SUCCESS);
        } else {
            // UniqueHKey holds a handle opened with only KEY_SET_VALUE in the 64-bit view, which
            // is enough to delete the value.
            UniqueHKey key;
            ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAutoUpdateKey, 0,
                                    KEY_SET_VALUE | KEY_WOW64_64KEY, key.Put()),
                      ERROR_SUCCESS);
            ASSERT_EQ(RegDeleteValueW(key.Get(), u"AUOptions"), ERROR_SUCCESS);
        }
        level = 99;
        EXPECT_EQ(IsAutomaticUpdatesEnabled(&level), c.enabled) << c.level;
        EXPECT_EQ(level, c.level);
        // Passing nullptr for the level gives the same answer.
        EXPECT_EQ(IsAutomaticUpdatesEnabled(nullptr), c.enabled);
    }
}

TEST_F(SecurityCenterTest, FreshImagesOfEveryReleaseHaveTheDefaults) {
    // The fresh 32-bit image of each of these releases must have the firewall on and Automatic
    // Updates on.
    for (const WindowsRelease release :
         {WindowsRelease::XP, WindowsRelease::Win81, WindowsRelease::Win10}) {
        UseImage(release, Architecture::X86);
        bool enabled = false;
        EXPECT_EQ(IsWindowsFirewallEnabled(&enabled), S_OK);
        EXPECT_TRUE(enabled);
        EXPECT_TRUE(IsAutomaticUpdatesEnabled(nullptr));
    }
}

}  // namespace
}  // namespace Quarvel::System::Security
