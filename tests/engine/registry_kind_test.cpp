// Kind "registry": values compared and repaired, roots, masks and views, and the policy lock;
// with the registry-only parts of the browser kinds.
#include "assistant/engine/check_fix_factory.h"
#include "assistant/engine/engine_runs.h"
#include "engine_fixture.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"

namespace Quarvel::Assistant::Testing {
namespace {

using namespace Platform;
using S = CheckStatus;

// Each case of the value test gets its own numbered subkey below this one.
constexpr char16_t kTestKey[] = u"Software\\NorvaleTest";

class RegistryKindTest : public EngineTest {
  protected:
    // The view flag is added to the access mask, so a key can be written in the 64-bit view; a
    // failed ASSERT here ends only this helper, and the calling test carries on.
    static void Store(HKEY root, const std::u16string& key, const char16_t* name, DWORD type,
                      const RegistryBytes& data, REGSAM view = 0) {
        UniqueHKey handle;
        ASSERT_EQ(RegCreateKeyExW(root, key, 0, KEY_ALL_ACCESS | view, handle.Put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(
            RegSetValueExW(handle.Get(), name, type, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
    }
    // Reads a value in the default view in two calls: the first, with no buffer, gives the size,
    // the second fills the resized buffer. The first non-zero code is returned, so an absent key
    // or value reports its own error, such as ERROR_FILE_NOT_FOUND.
    static LONG Load(HKEY root, const std::u16string& key, const char16_t* name, DWORD* type,
                     RegistryBytes* data) {
        UniqueHKey handle;
        if (const LONG rc = RegOpenKeyExW(root, key, 0, KEY_READ, handle.Put()); rc != 0) return rc;
        DWORD size = 0;
        if (const LONG rc = RegQueryValueExW(handle.Get(), name, type, nullptr, &size); rc != 0) {
            return rc;
        }
        data->resize(size);
        return RegQueryValueExW(handle.Get(), name, type, data->data(), &size);
    }
    static S Check(Model::ConfigEntry entry) { return GetCheckFix("registry")->Check(entry); }
    static S Fix(Model::ConfigEntry entry) { return GetCheckFix("registry")->Fix(entry); }
};

// A value as the registry holds it: its type and its raw bytes, compared byte for byte.
struct StoredValue {
    DWORD type;
    RegistryBytes data;
};

TEST_F(RegistryKindTest, ValuesAreComparedAndRepaired) {
    struct Case {
        const char* name;
        std::optional<StoredValue> stored;
        TestSupport::XmlAttributes attributes;
        S check;
        S fix;
        std::optional<StoredValue> after;  // nothing: as stored
    };
    // Shorthands pairing a type with its encoded bytes, used both for what is stored first and for
    // what is expected afterwards.
    const auto dword = [](DWORD v) { return StoredValue{REG_DWORD, EncodeRegDword(v)}; };
    // Text is compared with case and written as UTF-16; 511 characters still match, while 512
    // never do and the fix fails as well.
    const auto sz = [](const std::u16string& v) { return StoredValue{REG_SZ, EncodeRegString(v)}; };
    // Hex "0a0B" gives bytes 0A 0B, digits of either case; a stored value matches when it is a
    // prefix of those bytes, so empty and {0A} match while {0A 0B 0C} does not, and the fix writes
    // exactly 0A 0B.
    const auto bin = [](RegistryBytes v) { return StoredValue{REG_BINARY, std::move(v)}; };
    // With value 5 and mask 4 only bit 2 is compared: 0x0C & 4 = 4 = 5 & 4 matches, 0x08 & 4 = 0
    // does not, and the fix sets that bit alone, turning 0x08 into 0x0C; an absent value is
    // written as the whole 5. " 12abc" reads as 12, "-1" becomes 0xFFFFFFFF. A value stored with
    // another type fails check and fix and is left alone; with no usable type any existing value
    // passes, but the fix fails.
    const Case cases[] = {
        {"dword match under the mask",
         dword(0x0C),
         {{"type", "reg_dword"}, {"value", "5"}, {"mask", "4"}},
         S::Ok,
         S::Ok,
         std::nullopt},
        {"dword repaired under the mask",
         dword(0x08),
         {{"type", "reg_dword"}, {"value", "5"}, {"mask", "4"}},
         S::Failed,
         S::Ok,
         dword(0x0C)},
        {"an absent dword is written whole",
         std::nullopt,
         {{"type", "reg_dword"}, {"value", "5"}, {"mask", "4"}},
         S::Failed,
         S::Ok,
         dword(5)},
        {"numbers read as atoi",
         dword(12),
         {{"type", "reg_dword"}, {"value", " 12abc"}},
         S::Ok,
         S::Ok,
         std::nullopt},
        {"a negative value",
         dword(1),
         {{"type", "reg_dword"}, {"value", "-1"}},
         S::Failed,
         S::Ok,
         dword(0xFFFFFFFF)},
        {"a dword stored as text is left alone",
         sz(u"5"),
         {{"type", "reg_dword"}, {"value", "5"}},
         S::Failed,
         S::Failed,
         std::nullopt},
        {"text compared with case",
         sz(u"abc"),
         {{"type", "reg_sz"}, {"value", "ABC"}},
         S::Failed,
         S::Ok,
         sz(u"ABC")},
        {"text of 511 characters",
         sz(std::u16string(511, u'x')),
         {{"type", "reg_sz"}, {"value", std::string(511, 'x')}},
         S::Ok,
         S::Ok,
         std::nullopt},
        {"text longer than the buffer never matches",
         sz(std::u16string(512, u'x')),
         {{"type", "reg_sz"}, {"value", std::string(512, 'x')}},
         S::Failed,
         S::Failed,
         std::nullopt},
        {"absent text is written",
         std::nullopt,
         {{"type", "reg_sz"}, {"value", "网银"}},
         S::Failed,
         S::Ok,
         sz(u"网银")},
        {"empty binary matches anything",
         bin({}),
         {{"type", "reg_binary"}, {"value", "0a0B"}},
         S::Ok,
         S::Ok,
         std::nullopt},
        {"binary prefix matches",
         bin({0x0A}),
         {{"type", "reg_binary"}, {"value", "0a0B"}},
         S::Ok,
         S::Ok,
         std::nullopt},
        {"longer binary does not",
         bin({0x0A, 0x0B, 0x0C}),
         {{"type", "reg_binary"}, {"value", "0a0b"}},
         S::Failed,
         S::Ok,
         bin({0x0A, 0x0B})},
        {"binary stored as dword is left alone",
         dword(1),
         {{"type", "reg_binary"}, {"value", "01"}},
         S::Failed,
         S::Failed,
         std::nullopt},
        {"no type: any value will do", dword(1), {}, S::Ok, S::Failed, std::nullopt},
        {"no type: an absent value fails",
         std::nullopt,
         {{"type", "reg_qword"}},
         S::Failed,
         S::Failed,
         std::nullopt},
    };
    // n numbers the subkeys 1, 2, 3 and on, so no case sees a value left by an earlier one.
    int n = 0;
    for (const Case& c : cases) {
        const std::u16string key =
            std::u16string(kTestKey) + u"\\" + Utf8ToUtf16(std::to_string(++n));
        // A case with no stored value leaves its key uncreated, so the entry's path does not exist
        // at all.
        if (c.stored) Store(HKEY_CURRENT_USER, key, u"v", c.stored->type, c.stored->data);
        TestSupport::XmlAttributes attributes = c.attributes;
        attributes.emplace_back("name", "v");
        const auto entry = Entry("HKEY_CURRENT_USER\\" + Utf16ToUtf8(key), attributes);
        EXPECT_EQ(Check(entry), c.check) << c.name;
        EXPECT_EQ(Fix(entry), c.fix) << c.name;
        // No "after" value means the fix must leave the stored value, or its absence, unchanged.
        const std::optional<StoredValue> expected = c.after ? c.after : c.stored;
        DWORD type = 0;
        RegistryBytes data;
        const LONG rc = Load(HKEY_CURRENT_USER, key, u"v", &type, &data);
        // The value must exist exactly when one is expected; the type and bytes are compared only
        // then.
        ASSERT_EQ(rc == ERROR_SUCCESS, expected.has_value()) << c.name;
        if (expected) {
            EXPECT_EQ(type, expected->type) << c.name;
            EXPECT_EQ(data, expected->data) << c.name;
        }
    }
}

// Norvale exists only in the default view of HKLM and Norvale64 only in the 64-bit view, so each
// is found with exactly one setting of "bit".
TEST_F(RegistryKindTest, RootsPathsAndViews) {
    Store(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Norvale", u"v", REG_DWORD, EncodeRegDword(1));
    Store(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Norvale64", u"v", REG_DWORD, EncodeRegDword(1),
          KEY_WOW64_64KEY);
    Store(HKEY_CURRENT_USER, u"Software\\NorvaleUser", u"v", REG_DWORD, EncodeRegDword(1));
    Store(HKEY_CLASSES_ROOT, u"CLSID\\{0}", u"v", REG_DWORD, EncodeRegDword(1));
    struct Case {
        const char* text;
        const char* bit;
        S check;
    };
    // Root names match in any case and in short or long form; a root with no key path fails.
    const Case cases[] = {
        {"hklm\\SOFTWARE\\Norvale", "", S::Ok},
        {"Hkey_Local_Machine\\SOFTWARE\\Norvale", "", S::Ok},
        {"HKLM\\SOFTWARE\\Norvale64", "", S::Failed},
        {"HKLM\\SOFTWARE\\Norvale64", "64", S::Ok},
        {"HKLM\\SOFTWARE\\Norvale", "64", S::Failed},
        {"HKCR\\CLSID\\{0}", "", S::Ok},
        // HKU is not a root name: the path is taken below HKEY_CURRENT_USER.
        {"HKU\\Software\\NorvaleUser", "", S::Ok},
        {"HKEY_CURRENT_USER", "", S::Failed},
        {"HKLM\\SOFTWARE\\Absent", "", S::Failed},
    };
    for (const Case& c : cases) {
        const auto entry =
            Entry(c.text, {{"type", "reg_dword"}, {"name", "v"}, {"value", "1"}, {"bit", c.bit}});
        EXPECT_EQ(Check(entry), c.check) << c.text << " bit " << c.bit;
    }
    // A fix on a bare root fails as well.
    EXPECT_EQ(Fix(Entry("HKEY_CURRENT_USER", {{"type", "reg_dword"}, {"value", "1"}})), S::Failed);

    // The fix creates a missing key in the entry's view.
    ASSERT_EQ(Fix(Entry("HKLM\\SOFTWARE\\Norvale\\Made",
                        {{"type", "reg_dword"}, {"name", "v"}, {"value", "3"}, {"bit", "64"}})),
              S::Ok);
    DWORD value = 0;
    EXPECT_EQ(
        RegReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Norvale\\Made", u"v", &value, KEY_WOW64_64KEY),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
    // The default view has no "Made" key, so the fix wrote to the 64-bit view only.
    EXPECT_EQ(RegReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Norvale\\Made", u"v", &value),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKindTest, LockedRegistryToolsFailTheRunUntilFixed) {
    const std::u16string policy = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    // Disableregistrytools set to 1 under the user's System policies locks the registry tools; the
    // group's check fails on that alone.
    Store(HKEY_CURRENT_USER, policy, u"Disableregistrytools", REG_DWORD, EncodeRegDword(1));
    Model::ConfigGroup group{"registry",
                             {Entry("HKCU\\Software\\NorvaleTest",
                                    {{"type", "reg_dword"}, {"name", "v"}, {"value", "1"}})}};
    // Preset to 0 so that any entry check writing a status would show.
    group.entries[0].status = 0;
    EXPECT_EQ(CheckGroup(group, false), S::Failed);
    EXPECT_EQ(group.entries[0].status, 0);  // no entry was looked at

    // The fix deletes the policy value, not just setting it to 0.
    EXPECT_EQ(FixGroup(group), S::Ok);
    DWORD type = 0;
    RegistryBytes data;
    EXPECT_EQ(Load(HKEY_CURRENT_USER, policy, u"Disableregistrytools", &type, &data),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CheckGroup(group, false), S::Ok);

    // A lock of 0 is no lock.
    Store(HKEY_CURRENT_USER, policy, u"Disableregistrytools", REG_DWORD, EncodeRegDword(0));
    EXPECT_EQ(CheckGroup(group, true), S::Ok);
}

TEST_F(RegistryKindTest, HomepageLockAndAllSitesCompatibility) {
    Store(HKEY_CURRENT_USER, u"SOFTWARE\\Policies\\Microsoft\\Internet Explorer\\Control Panel",
          u"Homepage", REG_DWORD, EncodeRegDword(1));
    // With the Homepage policy set to 1 the iehomepage group fails even with no entries; its fix
    // clears the lock and the check then passes.
    Model::ConfigGroup homepage{"iehomepage", {}};
    EXPECT_EQ(CheckGroup(homepage, true), S::Failed);
    EXPECT_EQ(FixGroup(homepage), S::Ok);
    EXPECT_EQ(CheckGroup(homepage, true), S::Ok);

    // Without AllSitesCompatibilityMode anywhere the site entry fails.
    Model::ConfigGroup compatibility{"compatibility", {Entry("norvale-bank.example")}};
    EXPECT_EQ(CheckGroup(compatibility, true), S::Failed);
    // The machine's value counts when the user has none; the list is then left alone.
    Store(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation",
          u"AllSitesCompatibilityMode", REG_DWORD, EncodeRegDword(1));
    EXPECT_EQ(CheckGroup(compatibility, true), S::Ok);
    // Marked failed so the group fix has an entry to repair; with the mode on, no UserFilter list
    // is written.
    SetStatus(compatibility.entries[0], S::Failed);
    EXPECT_EQ(FixGroup(compatibility), S::Ok);
    DWORD type = 0;
    RegistryBytes list;
    EXPECT_EQ(Load(HKEY_CURRENT_USER,
                   u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation\\ClearableListData",
                   u"UserFilter", &type, &list),
              ERROR_FILE_NOT_FOUND);
    // A user value of 0 outweighs the machine's 1: the check fails again.
    Store(HKEY_CURRENT_USER, u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation",
          u"AllSitesCompatibilityMode", REG_DWORD, EncodeRegDword(0));
    EXPECT_EQ(CheckGroup(compatibility, true), S::Failed);
}

}  // namespace
}  // namespace Quarvel::Assistant::Testing
