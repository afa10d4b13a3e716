// IE zones: the zone of a URL, moving sites between zones, and zone levels with their policies.
#include <vector>

#include "platform/registry_api.h"
#include "platform/url_security.h"
#include "system/ie_zones.h"
#include "system_fixture.h"

namespace Quarvel::System::Testing {
namespace {

using namespace Platform;
using namespace Browser::IE;

// Per-zone keys, the site maps and the template policies all live under this key.
const std::u16string kSettings = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const std::u16string kDomains = kSettings + u"\\ZoneMap\\Domains";
const std::u16string kEscDomains = kSettings + u"\\ZoneMap\\EscDomains";

// Appends the zone as a single digit character, so it holds only for zones 0 to 9.
std::u16string ZoneKey(int zone) {
    return kSettings + u"\\Zones\\" + std::u16string(1, static_cast<char16_t>(u'0' + zone));
}

// A failed read is recorded by the EXPECT without ending the test, and the preset value is
// returned.
DWORD ReadDwordOrFail(HKEY root, const std::u16string& key, const std::u16string& name) {
    DWORD value = 0xDEADBEEF;
    EXPECT_EQ(RegReadDword(root, key, name, &value), ERROR_SUCCESS)
        << Utf16ToUtf8(key + u":" + name);
    return value;
}

// view is added to KEY_READ, and 0 keeps the default registry view.
bool KeyExists(HKEY root, const std::u16string& key, REGSAM view = 0) {
    UniqueHKey handle;
    return RegOpenKeyExW(root, key, 0, KEY_READ | view, handle.Put()) == ERROR_SUCCESS;
}

class IeZonesTest : public SystemTest {};

// Three mappings: https under the www host of norvale-bank.example is zone 2, the whole domain is
// zone 4 for any scheme, and hosts under *.pay are zone 1.
TEST_F(IeZonesTest, MapsUrlsByTheMostSpecificMappingAndItsScheme) {
    ASSERT_EQ(
        RegWriteDword(HKEY_CURRENT_USER, kDomains + u"\\norvale-bank.example\\www", u"https", 2),
        ERROR_SUCCESS);
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, kDomains + u"\\norvale-bank.example", u"*", 4),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegWriteDword(HKEY_CURRENT_USER, kDomains + u"\\norvale-bank.example\\*.pay", u"*", 1),
        ERROR_SUCCESS);
    struct Case {
        const char16_t* url;
        int zone;
    };
    // about: and file: URLs are zone 0, a dotless host is zone 1, an unmapped host is zone 3, and
    // an empty URL gives -1.
    const Case cases[] = {
        {u"about:blank", 0},
        {u"FILE:///C:/Windows/win.ini", 0},
        {u"https://www.norvale-bank.example/login?x=1", 2},
        {u"https://a.b.WWW.norvale-bank.example:8443/", 2},  // sub-domains of a mapped host
        {u"http://www.norvale-bank.example/", 4},  // no http value there: the domain's "*"
        {u"http://norvale-bank.example/", 4},
        {u"https://shop.pay.norvale-bank.example/", 1},
        {u"http://wwwx.norvale-bank.example/", 4},  // a label, not a text prefix
        {u"http://other-bank.example/", 3},
        {u"http://intranet/", 1},  // a host without a dot
        {u"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(MapUrlZone(c.url), c.zone) << Utf16ToUtf8(c.url);
}

TEST_F(IeZonesTest, MapUrlZoneRemovesTheMachineSiteListsInTheNativeView) {
    struct Case {
        Architecture arch;
        const char16_t* url;  // "" cannot be mapped: the lists go all the same
    };
    for (const Case& c :
         {Case{Architecture::X64, u"http://a.example/"}, Case{Architecture::X64, u""},
          Case{Architecture::X86, u"http://a.example/"}}) {
        UseImage(WindowsRelease::Win7, c.arch);
        // On an x64 image the machine lists are written and checked in the 64-bit view, and on x86
        // in the default view.
        const REGSAM native = c.arch == Architecture::X64 ? KEY_WOW64_64KEY : 0;
        ASSERT_EQ(RegWriteDword(HKEY_LOCAL_MACHINE, kDomains + u"\\a.example", u"*", 2, native),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegWriteDword(HKEY_LOCAL_MACHINE, kEscDomains + u"\\a.example\\www", u"http", 2,
                                native),
                  ERROR_SUCCESS);
        // The mapping does not survive to decide the zone.
        EXPECT_EQ(MapUrlZone(c.url), *c.url ? 3 : -1);
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kDomains, native));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEscDomains, native));
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kDomains)) << "the user's map stays";
    }
}

// The site first goes to zone 1, then an add to zone 2 moves it, so a later removal from zone 1
// finds nothing.
TEST_F(IeZonesTest, AddingASiteOfTheIntranetMovesItToTheTrustedZoneOnly) {
    const std::u16string site = u"http://bank.example";
    ASSERT_TRUE(SetUrlZone(site, 1, ZoneMappingAdd));
    ASSERT_EQ(MapUrlZone(site + u"/"), 1);
    const DWORD trustedFlags = ReadDwordOrFail(HKEY_CURRENT_USER, ZoneKey(2), u"Flags");
    // Zone 2 demands verification, so a plain http site could not be added while the flag stands.
    ASSERT_NE(trustedFlags & ZAFLAGS_REQUIRE_VERIFICATION, 0u) << "trusted sites want https";

    EXPECT_TRUE(SetUrlZone(site, 2, ZoneMappingAdd));

    EXPECT_EQ(MapUrlZone(site + u"/"), 2);
    // The mapping is kept under the host's key, as an http value holding the zone.
    EXPECT_EQ(ReadDwordOrFail(HKEY_CURRENT_USER, kDomains + u"\\bank.example", u"http"), 2u);
    // The http site went in by lifting the demand for verification, which is back afterwards.
    EXPECT_EQ(ReadDwordOrFail(HKEY_CURRENT_USER, ZoneKey(2), u"Flags"), trustedFlags);
    // Removing it from zone 1 finds nothing there any more.
    EXPECT_FALSE(SetUrlZone(site, 1, ZoneMappingRemove));
    EXPECT_TRUE(SetUrlZone(site, 2, ZoneMappingRemove));
    EXPECT_EQ(MapUrlZone(site + u"/"), 3);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kDomains + u"\\bank.example"));
}

// Each case writes the zone's Flags, adds the site, then expects the same Flags afterwards and the
// site mapped to that zone.
TEST_F(IeZonesTest, VerificationIsLiftedOnlyForAZoneThatDemandsIt) {
    // An https site needs no recovery; a zone without the flag never refuses.
    struct Case {
        const char16_t* site;
        int zone;
        DWORD flags;
        bool added;
    };
    const Case cases[] = {
        {u"https://secure.example", 2, 0x47, true},
        {u"http://plain.example", 2, 0x47, true},
        {u"*.wild.example", 2, 0x47, true},
        {u"http://plain.example", 4, 0x03, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, ZoneKey(c.zone), u"Flags", c.flags),
                  ERROR_SUCCESS);
        EXPECT_EQ(SetUrlZone(c.site, c.zone, ZoneMappingAdd), c.added) << Utf16ToUtf8(c.site);
        EXPECT_EQ(ReadDwordOrFail(HKEY_CURRENT_USER, ZoneKey(c.zone), u"Flags"), c.flags);
        EXPECT_EQ(MapUrlZone(c.site), c.zone) << Utf16ToUtf8(c.site);
    }
}

TEST_F(IeZonesTest, AnUnknownOperationChangesNothing) {
    ASSERT_TRUE(SetUrlZone(u"https://kept.example", 2, ZoneMappingAdd));
    // Operations 2 and -1 are refused, both for moving a kept site and for adding a new one.
    for (int operation : {2, -1}) {
        EXPECT_FALSE(SetUrlZone(u"https://kept.example", 4, operation));
        EXPECT_FALSE(SetUrlZone(u"https://new.example", 2, operation));
    }
    EXPECT_EQ(MapUrlZone(u"https://kept.example/"), 2);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kDomains + u"\\new.example"));
}

TEST_F(IeZonesTest, ZoneLevelsOfAFreshImage) {
    struct Case {
        int zone;
        int current, recommended;
    };
    // Internet medium-high, trusted medium, restricted high, intranet medium-low; any zone
    // outside 0-4 is the Internet.
    const Case cases[] = {{3, 4, 4}, {2, 3, 3}, {4, 5, 5}, {1, 2, 2}, {7, 4, 4}, {-1, 4, 4}};
    for (const Case& c : cases) {
        // Preset to -1 so that an output left unwritten shows up.
        int current = -1, recommended = -1;
        EXPECT_EQ(GetZoneLevel(c.zone, &current, &recommended), S_OK) << c.zone;
        EXPECT_EQ(current, c.current) << c.zone;
        EXPECT_EQ(recommended, c.recommended) << c.zone;
    }
    // Only the recommended level is asked for, with current passed as null.
    int only = -1;
    EXPECT_EQ(GetZoneLevel(4, nullptr, &only), S_OK);
    EXPECT_EQ(only, 5);
}

TEST_F(IeZonesTest, ALevelOutsideTheTableLeavesTheOutputAsItWas) {
    // A CurrentLevel outside the level table leaves current at 77, while recommended is still
    // written as 4.
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, ZoneKey(3), u"CurrentLevel", 0x12345),
              ERROR_SUCCESS);
    int current = 77, recommended = 77;
    EXPECT_EQ(GetZoneLevel(3, &current, &recommended), S_OK);
    EXPECT_EQ(current, 77);
    EXPECT_EQ(recommended, 4);
}

TEST_F(IeZonesTest, BothOutputsNullIsRefusedBeforeAnyObjectIsMade) {
    // Without a machine the zone manager cannot be made, so only a check made before it passes.
    const auto file = machine_.FilesDirectory() / "not-a-folder";
    // Pointing the machine folder at a file leaves no machine to load. Both-null is refused with
    // E_POINTER before creation, and one output fails in creation with REGDB_E_CLASSNOTREG.
    WriteLinuxFile(file, "x");
    SetMachineDirectory(file);
    ResetCurrentMachine();
    int current = -1;
    const HRESULT noOutputs = GetZoneLevel(3, nullptr, nullptr);
    const HRESULT noManager = GetZoneLevel(3, &current, nullptr);
    // The image is restored before any check, so a failing expectation cannot leave later steps
    // without a machine.
    SetMachineDirectory(machine_.ImageDirectory());
    ResetCurrentMachine();
    EXPECT_EQ(noOutputs, E_POINTER);
    EXPECT_EQ(noManager, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(MapUrlZone(u"http://a.example/"), 3) << "the image is back";
}

TEST_F(IeZonesTest, SetZoneLevelWritesTheLevelAndResetsThePoliciesToItsTemplate) {
    struct Case {
        int zone;
        int index;
        DWORD level;            // expected CurrentLevel afterwards
        const char16_t* templ;  // its template's key
    };
    // Indexes 9 and -1 keep the level 0x11500 and its MedHigh template, and zone 8 falls to zone 3
    // as the Internet.
    const Case cases[] = {
        {3, 9, 0x11500, u"MedHigh"},  // any other index keeps the level and resets the policies
        {3, -1, 0x11500, u"MedHigh"}, {2, 5, 0x12000, u"High"},
        {4, 1, 0x10000, u"Low"},      {8, 3, 0x11000, u"Medium"},  // zone 8 is the Internet
    };
    for (const Case& c : cases) {
        // Mirrors the mapping of out-of-range zones to the Internet zone, to find the key that
        // changes.
        const int zone = c.zone >= 0 && c.zone <= 4 ? c.zone : 3;
        // Custom settings the user made in the zone.
        for (const char16_t* policy : {u"1201", u"1400", u"2500"}) {
            ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, ZoneKey(zone), policy, 0x7), ERROR_SUCCESS);
        }
        EXPECT_EQ(SetZoneLevel(c.zone, c.index), S_OK) << c.zone << "/" << c.index;
        EXPECT_EQ(ReadDwordOrFail(HKEY_CURRENT_USER, ZoneKey(zone), u"CurrentLevel"), c.level);
        const std::u16string templ = kSettings + u"\\TemplatePolicies\\" + c.templ;
        for (const char16_t* policy : {u"1201", u"1400", u"2500"}) {
            const DWORD expected = ReadDwordOrFail(HKEY_LOCAL_MACHINE, templ, policy);
            // The template value must differ from 7, or the reset could not be told from the
            // custom value.
            EXPECT_NE(expected, 0x7u);
            EXPECT_EQ(ReadDwordOrFail(HKEY_CURRENT_USER, ZoneKey(zone), policy), expected)
                << c.zone << "/" << c.index << " " << Utf16ToUtf8(policy);
        }
    }
}

TEST_F(IeZonesTest, ACustomLevelHasNoTemplateToCopy) {
    // Index 0 is refused, yet the current level then reads 0, where a fresh image gives 4.
    EXPECT_EQ(SetZoneLevel(3, 0), E_INVALIDARG);
    int current = -1;
    EXPECT_EQ(GetZoneLevel(3, &current, nullptr), S_OK);
    EXPECT_EQ(current, 0);
}

}  // namespace
}  // namespace Quarvel::System::Testing
