// Installing and repairing items, re-enabling controls, and the assistant's own update.
#include "assistant/engine/item_operations.h"
#include "assistant/configuration_access.h"
#include "assistant/engine/check_fix_factory.h"
#include "assistant/engine/check_fix_file.h"
#include "assistant/engine/engine_runs.h"
#include "assistant/engine/item_install.h"
#include "assistant/engine/progress_attributes.h"
#include "engine_fixture.h"
#include "platform/registry_api.h"

namespace Quarvel::Assistant::Testing {
namespace {

using namespace Platform;
using S = CheckStatus;

// Progress procedure that always returns true; tests only compare its address with the procedure
// stored on entries.
bool Report(Network::DownloadProgressInfo*) {
    return true;
}

// Puts scripted kinds in the factory under the names "install", "file" and "scripted", and
// the real kinds back afterwards.
class ItemOperationsTest : public EngineTest {
  protected:
    // The scripted kinds replace whatever the factory held under these names for the length of the
    // test.
    void SetUp() override {
        EngineTest::SetUp();
        install_ = Register("install");
        file_ = Register("file");
        scripted_ = Register("scripted");
    }
    // Only "install" and "file" get the real kinds back; "scripted" stays registered.
    void TearDown() override {
        RegisterCheckFix("install", std::make_unique<ItemInstall>());
        RegisterCheckFix("file", std::make_unique<CheckFixFile>());
        EngineTest::TearDown();
    }
    // The factory takes ownership; the raw pointer is kept so tests can script results and read
    // the log and the entries each kind was given.
    static ScriptedKind* Register(const std::string& name) {
        auto kind = std::make_unique<ScriptedKind>();
        ScriptedKind* raw = kind.get();
        RegisterCheckFix(name, std::move(kind));
        return raw;
    }

    ScriptedKind* install_ = nullptr;
    ScriptedKind* file_ = nullptr;
    ScriptedKind* scripted_ = nullptr;
};

TEST_F(ItemOperationsTest, InstallersRunOnceThenFailingEntriesAreRepaired) {
    install_->check = {{"skipped.exe", S::NotSupported}};
    install_->fix = {{"broken.exe", S::Failed}};
    file_->check = {{"missing.dll", S::Failed}};
    scripted_->check = {{"repairable", S::Outdated}};
    Model::ConfigItem item;
    // broken.exe's fix fails, skipped.exe's check reports NotSupported, setup.exe is unscripted;
    // the log below shows all three checked and only the first and last run.
    item.installer = {Entry("broken.exe"), Entry("skipped.exe"), Entry("setup.exe")};
    // "unknown" names a kind that is not registered; it does not reach the scripted kind and does
    // not fail the item.
    item.detect = {
        Entry("in order", {{"dtype", "scripted"}}), Entry("unknown", {{"dtype", "no such kind"}}),
        Entry("repairable", {{"dtype", "scripted"}}), Entry("missing.dll", {{"dtype", "file"}})};

    // The context -1 is stored on each installer entry as 18446744073709551615, that is 2^64 - 1,
    // the value -1 takes when converted to an unsigned 64-bit number.
    EXPECT_EQ(InstallItem(item, &Report, -1), S::Ok);
    // A failing installer does not stop the others; one whose check fails is not run.
    EXPECT_EQ(install_->log,
              (std::vector<std::string>{"Check broken.exe", "Fix broken.exe", "Check skipped.exe",
                                        "Check setup.exe", "Fix setup.exe"}));
    for (const Model::ConfigEntry& fixed : install_->fixed) {
        EXPECT_EQ(fixed.attributes.Get(kProgressContextAttribute), "18446744073709551615");
        EXPECT_EQ(ReadProgressAttributes(fixed).procedure, &Report);
    }
    // Each check and each fix is bracketed by its own Begin and End call; of the scripted entries
    // only "repairable", whose check gives Outdated, is fixed.
    EXPECT_EQ(scripted_->log,
              (std::vector<std::string>{"BeginCheck", "Check in order", "EndCheck", "BeginCheck",
                                        "Check repairable", "EndCheck", "BeginFix",
                                        "Fix repairable", "EndFix"}));
    // Only file entries receive the progress procedure.
    ASSERT_EQ(scripted_->fixed.size(), 1u);
    EXPECT_EQ(scripted_->fixed[0].attributes.Get(kDownloadNotifyAttribute), "");
    ASSERT_EQ(file_->fixed.size(), 1u);
    EXPECT_EQ(ReadProgressAttributes(file_->fixed[0]).procedure, &Report);
}

TEST_F(ItemOperationsTest, TheFirstEntryThatStaysWrongEndsTheInstallation) {
    // Both would fail their check; "a" cannot be fixed, so the run stops at "a" with its fix
    // result NotSupported and "b" is never checked.
    scripted_->check = {{"a", S::Failed}, {"b", S::Failed}};
    scripted_->fix = {{"a", S::NotSupported}};
    Model::ConfigItem item;
    item.detect = {Entry("a", {{"dtype", "scripted"}}), Entry("b", {{"dtype", "scripted"}})};
    EXPECT_EQ(InstallItem(item, nullptr, 0), S::NotSupported);
    EXPECT_EQ(std::count(scripted_->log.begin(), scripted_->log.end(), "Check b"), 0);
}

TEST_F(ItemOperationsTest, UpdatesAreNeededForAnyResultButOk) {
    struct Case {
        S check;
        const char* imperative;
        bool needed;
        bool mandatory;
    };
    // needed: any check result but Ok. mandatory: "true" in any case, or "1"; "yes", "false" and
    // empty text are not mandatory.
    const Case cases[] = {
        {S::Ok, "true", false, true},   {S::Outdated, "TRUE", true, true},
        {S::Failed, "1", true, true},   {S::KindMissing, "yes", true, false},
        {S::Outdated, "", true, false}, {S::Outdated, "false", true, false},
    };
    for (const Case& c : cases) {
        Model::ConfigItem& appinfo = GetAppInfo();
        appinfo.Clear();
        appinfo.attributes.Insert("imperative", c.imperative);
        appinfo.detect = {Entry("assistant", {{"dtype", "scripted"}})};
        scripted_->check = {{"assistant", c.check}};
        // The fix is scripted to return the same status as the check, so a needed update never
        // completes and InstallUpdate returns false; with Ok nothing needs fixing and it returns
        // true.
        scripted_->fix = {{"assistant", c.check}};
        // Starts at the opposite of the expected value, so the comparison proves IsUpdateAvailable
        // wrote it.
        bool mandatory = !c.mandatory;
        EXPECT_EQ(IsUpdateAvailable(&mandatory), c.needed);
        EXPECT_EQ(mandatory, c.mandatory) << c.imperative;
        EXPECT_EQ(IsUpdateAvailable(), c.needed);
        EXPECT_EQ(InstallUpdate(&Report, -1), !c.needed);
    }
}

TEST_F(ItemOperationsTest, ReenablingFixesTheDisabledControlsOnly) {
    constexpr char kClsid[] = "{11111111-2222-3333-4444-555555555555}";
    const std::u16string control = u"C:\\Program Files (x86)\\Norvale\\c.dll";
    WriteLinuxFile(LinuxPath(control), Dll("1.0.0.0"));
    const std::u16string settings =
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\" + Utf8ToUtf16(kClsid);
    ASSERT_EQ(RegWriteString(HKEY_CLASSES_ROOT,
                             u"CLSID\\" + Utf8ToUtf16(kClsid) + u"\\InprocServer32", u"", control),
              ERROR_SUCCESS);
    // Flags 1 under Ext\Settings marks the control as disabled for this user.
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, settings, u"Flags", 1), ERROR_SUCCESS);
    Model::ConfigItem item;
    item.installer = {Entry("setup.exe")};
    // Its own requirements do not count for the re-enabling: the entries are taken bare.
    item.detect = {Entry(kClsid, {{"dtype", "clsid"}, {"version", "2.0"}})};
    // Removes the whole settings key for the CLSID, not just the flag, and runs no installer.
    ReenableControls(item);
    UniqueHKey key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, settings, 0, KEY_READ, key.Put()),
              ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(install_->log.empty());

    // Still disabled for the item's own view after that: the item is installed again.
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, settings, u"Flags", 1), ERROR_SUCCESS);
    // The class ends up registered in the 64-bit view only, since the default-view copy is deleted
    // next.
    ASSERT_EQ(
        RegWriteString(HKEY_CLASSES_ROOT, u"CLSID\\" + Utf8ToUtf16(kClsid) + u"\\InprocServer32",
                       u"", control, REG_SZ, KEY_WOW64_64KEY),
        ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\" + Utf8ToUtf16(kClsid)), ERROR_SUCCESS);
    // The bit-64 entry looks in the view that still has the registration.
    item.detect = {Entry(kClsid, {{"dtype", "clsid"}, {"bit", "64"}})};
    ReenableControls(item);
    // This time the installer was checked and run, and the settings key was removed as well.
    EXPECT_EQ(install_->log, (std::vector<std::string>{"Check setup.exe", "Fix setup.exe"}));
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, settings, 0, KEY_READ, key.Put()),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CheckItemOnThisSystem(item), S::Ok);
}

}  // namespace
}  // namespace Quarvel::Assistant::Testing
