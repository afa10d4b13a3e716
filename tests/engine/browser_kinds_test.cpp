// Kinds "trust", "compatibility" and "service" against the machine's zone manager,
// compatibility-view list and service manager.
#include "assistant/engine/engine_runs.h"
#include "engine_fixture.h"
#include "platform/registry_api.h"
#include "platform/service_manager.h"
#include "system/compatibility_list.h"
#include "system/ie_zones.h"

namespace Quarvel::Assistant::Testing {
namespace {

using namespace Platform;
using S = CheckStatus;

// Every test here runs on a fresh Windows 7 x64 image, which is chosen after the base fixture has
// reset the process state.
class BrowserKindsTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        UseImage(WindowsRelease::Win7, Architecture::X64);
    }
};

TEST_F(BrowserKindsTest, TrustedSitesAreAddedOrMoved) {
    const std::u16string intranet = u"https://ebank.norvale-bank.example";
    const std::u16string trusted = u"https://www.norvale-bank.example";
    // The intranet address starts in zone 1 and the other address in zone 2, so at first one entry
    // passes and one fails.
    ASSERT_TRUE(Browser::IE::SetUrlZone(intranet, 1, Browser::IE::ZoneMappingAdd));
    ASSERT_TRUE(Browser::IE::SetUrlZone(trusted, 2, Browser::IE::ZoneMappingAdd));
    ASSERT_EQ(Browser::IE::MapUrlZone(intranet), 1);

    // The third address has no mapping at all, so the fix has to add it, and it has to move the
    // intranet address out of zone 1.
    Model::ConfigGroup group{"trust",
                             {Entry(Utf16ToUtf8(trusted)), Entry(Utf16ToUtf8(intranet)),
                              Entry("https://pay.norvale-bank.example")}};
    // One failing entry fails the whole group, while each entry keeps its own status.
    EXPECT_EQ(CheckGroup(group, false), S::Failed);
    EXPECT_EQ(StatusOf(group.entries[0]), S::Ok);
    EXPECT_EQ(StatusOf(group.entries[1]), S::Failed);
    EXPECT_EQ(FixGroup(group), S::Ok);
    EXPECT_EQ(Browser::IE::MapUrlZone(intranet), 2);
    EXPECT_EQ(Browser::IE::MapUrlZone(u"https://pay.norvale-bank.example"), 2);
    EXPECT_EQ(CheckGroup(group, false), S::Ok);
    // Moved, not copied: removing the trusted mapping leaves no intranet one behind.
    ASSERT_TRUE(Browser::IE::SetUrlZone(intranet, 2, Browser::IE::ZoneMappingRemove));
    // Zone 3 is what MapUrlZone reports once the address has no mapping of its own.
    EXPECT_EQ(Browser::IE::MapUrlZone(intranet), 3);
}

TEST_F(BrowserKindsTest, CompatibilityDomainsAreAppended) {
    Model::ConfigGroup group{"compatibility",
                             {Entry("norvale-bank.example"), Entry("norvale-pay.example")}};
    // Adding the second domain first leaves only the first one missing, and the recheck after the
    // fix needs both to be present.
    ASSERT_TRUE(Browser::IE::AddToCompatibilityList(u"norvale-pay.example"));
    EXPECT_EQ(CheckGroup(group, false), S::Failed);
    EXPECT_EQ(StatusOf(group.entries[1]), S::Ok);
    EXPECT_EQ(FixGroup(group), S::Ok);
    EXPECT_TRUE(Browser::IE::IsInCompatibilityList(u"norvale-bank.example"));
    EXPECT_EQ(CheckGroup(group, false), S::Ok);
}

TEST_F(BrowserKindsTest, ServicesAreStartedUnlessDisabled) {
    const char16_t kServices[] = u"SYSTEM\\CurrentControlSet\\Services\\";
    // Each case writes a start type and a run state, then checks, fixes and checks again. A
    // stopped demand-start service is started, while a disabled one fails the fix and the recheck
    // as well.
    const struct {
        const char16_t* name;
        DWORD start;
        DWORD state;
        S check;
        S fix;
        S after;
    } cases[] = {
        {u"NvRunning", SERVICE_AUTO_START, SERVICE_RUNNING, S::Ok, S::Ok, S::Ok},
        {u"NvStopped", SERVICE_DEMAND_START, SERVICE_STOPPED, S::Failed, S::Ok, S::Ok},
        {u"NvDisabled", SERVICE_DISABLED, SERVICE_STOPPED, S::Failed, S::Failed, S::Failed},
    };
    for (const auto& c : cases) {
        const std::u16string key = std::u16string(kServices) + c.name;
        ASSERT_EQ(RegWriteDword(HKEY_LOCAL_MACHINE, key, u"Start", c.start), ERROR_SUCCESS);
        ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, key, u"ImagePath", u"C:\\nv\\svc.exe"),
                  ERROR_SUCCESS);
        ServiceRunState state;
        state.state = c.state;
        // StoreServiceRunState supplies the state the service manager reports, alongside the Start
        // and ImagePath values written above.
        ASSERT_EQ(StoreServiceRunState(c.name, state), ERROR_SUCCESS);

        Model::ConfigGroup group{"service", {Entry(Utf16ToUtf8(c.name))}};
        EXPECT_EQ(CheckGroup(group, false), c.check) << Utf16ToUtf8(c.name);
        EXPECT_EQ(FixGroup(group), c.fix) << Utf16ToUtf8(c.name);
        EXPECT_EQ(CheckGroup(group, false), c.after) << Utf16ToUtf8(c.name);
    }
    // A name with no key under Services can be neither checked nor fixed.
    Model::ConfigGroup missing{"service", {Entry("NoSuchService")}};
    EXPECT_EQ(CheckGroup(missing, false), S::Failed);
    EXPECT_EQ(FixGroup(missing), S::Failed);
}

}  // namespace
}  // namespace Quarvel::Assistant::Testing
