// Runs of kinds over entries, groups and items, the factory, the progress attributes and the
// 64-bit view guard.
#include <algorithm>
#include <vector>

#include "assistant/engine/check_fix_factory.h"
#include "assistant/engine/engine_runs.h"
#include "assistant/engine/progress_attributes.h"
#include "assistant/engine/wow64_view_guard.h"
#include "engine_fixture.h"

namespace Quarvel::Assistant::Testing {
namespace {

using S = CheckStatus;
using Platform::Architecture;
using Platform::WindowsRelease;

// Gives every entry status 99, a value no run writes, so a test can tell which entries a run
// touched.
std::vector<Model::ConfigEntry> Entries(const std::vector<std::string>& texts) {
    std::vector<Model::ConfigEntry> entries;
    for (const std::string& text : texts) {
        Model::ConfigEntry entry;
        entry.text = text;
        entry.status = 99;  // stale from an earlier run
        entries.push_back(entry);
    }
    return entries;
}

// Collects the statuses in entry order, to compare with an expected list.
std::vector<std::int32_t> Statuses(const std::vector<Model::ConfigEntry>& entries) {
    std::vector<std::int32_t> out;
    for (const auto& e : entries) out.push_back(e.status);
    return out;
}

TEST(RunCheckTest, OutdatedNeverHidesAFailure) {
    struct Case {
        const char* name;
        std::map<std::string, S> answers;
        bool stop;
        S result;
        std::vector<std::int32_t> statuses;
        bool endCheck;
    };
    // Statuses read Ok as 2, Outdated as 1, NotSupported as -1, Failed as -2 and unchecked as 0.
    // The 0 in the stop case shows that each run resets every status before checking. Worked: with
    // stop set, b fails and c is never checked, so c keeps 0.
    const Case cases[] = {
        {"outdated and ok", {{"a", S::Outdated}}, false, S::Outdated, {1, 2, 2}, true},
        {"all ok", {}, true, S::Ok, {2, 2, 2}, true},
        {"a failure without stop",
         {{"a", S::Outdated}, {"b", S::Failed}},
         false,
         S::Failed,
         {1, -2, 2},
         false},
        {"the last failure wins",
         {{"a", S::NotSupported}, {"b", S::Failed}},
         false,
         S::Failed,
         {-1, -2, 2},
         false},
        {"stop at the first failure",
         {{"b", S::Failed}, {"c", S::Disabled}},
         true,
         S::Failed,
         {2, -2, 0},
         false},
    };
    for (const Case& c : cases) {
        ScriptedKind kind;
        kind.check = c.answers;
        auto entries = Entries({"a", "b", "c"});
        EXPECT_EQ(RunCheck(kind, entries, c.stop), c.result) << c.name;
        EXPECT_EQ(Statuses(entries), c.statuses) << c.name;
        // EndCheck is the last call only when no entry failed. An outdated entry on its own does
        // not skip it.
        EXPECT_EQ(kind.log.back() == "EndCheck", c.endCheck) << c.name;
    }
}

// A failing BeginCheck ends the run before any entry, so the stale 99 stays in place.
TEST(RunCheckTest, BeginAndEndDecideFirst) {
    ScriptedKind kind;
    kind.beginCheck = S::Failed;
    auto entries = Entries({"a"});
    EXPECT_EQ(RunCheck(kind, entries, false), S::Failed);
    EXPECT_EQ(kind.log, std::vector<std::string>{"BeginCheck"});
    EXPECT_EQ(entries[0].status, 99);

    ScriptedKind ending;
    ending.endCheck = S::NotSupported;
    ending.check = {{"a", S::Outdated}};
    // EndCheck's answer replaces the Outdated result that the entries produced.
    EXPECT_EQ(RunCheck(ending, entries, true), S::NotSupported);
}

// Fix runs only on entries whose status is not 2, so a passed entry is skipped and a never-checked
// one is fixed.
TEST(RunFixTest, FixesWhatTheLastCheckDidNotPass) {
    ScriptedKind kind;
    auto entries = Entries({"passed", "never checked", "failed"});
    entries[0].status = 2;
    entries[1].status = 0;
    entries[2].status = -2;
    EXPECT_EQ(RunFix(kind, entries), S::Ok);
    EXPECT_EQ(kind.log,
              (std::vector<std::string>{"BeginFix", "Fix never checked", "Fix failed", "EndFix"}));

    // Entries the last check passed: begin and end, no fix.
    ScriptedKind quiet;
    // The first run set every fixed entry to 2, so a second run over the same entries fixes
    // nothing.
    EXPECT_EQ(RunFix(quiet, entries), S::Ok);
    EXPECT_EQ(quiet.log, (std::vector<std::string>{"BeginFix", "EndFix"}));

    ScriptedKind failing;
    failing.fix = {{"b", S::NotSupported}};
    auto more = Entries({"a", "b", "c"});
    EXPECT_EQ(RunFix(failing, more), S::NotSupported);
    // Worked: a is fixed and becomes 2, b's NotSupported becomes -1 and ends the fixing, so c is
    // never fixed and keeps 99.
    EXPECT_EQ(Statuses(more), (std::vector<std::int32_t>{2, -1, 99}));

    ScriptedKind refusing;
    refusing.beginFix = S::Cancelled;
    // A Cancelled BeginFix returns before any entry is fixed.
    EXPECT_EQ(RunFix(refusing, more), S::Cancelled);
    EXPECT_EQ(refusing.log, std::vector<std::string>{"BeginFix"});

    ScriptedKind committing;
    committing.endFix = S::Failed;
    // A failing EndFix decides the result even though every entry fix answers Ok.
    EXPECT_EQ(RunFix(committing, more), S::Failed);
}

class EngineRunsTest : public EngineTest {
  protected:
    // A scripted kind in the factory under a name of its own.
    ScriptedKind* Register(const std::string& name) {
        // The factory takes ownership. The raw pointer lets the test script answers and read the
        // log of the registered object.
        auto kind = std::make_unique<ScriptedKind>();
        ScriptedKind* raw = kind.get();
        RegisterCheckFix(name, std::move(kind));
        return raw;
    }
};

TEST_F(EngineRunsTest, GroupsRunTheKindOfTheirType) {
    ScriptedKind* kind = Register("scripted-group");
    kind->check = {{"x", S::Failed}};
    // The group's type string selects the registered kind.
    Model::ConfigGroup group{"scripted-group", Entries({"x", "y"})};
    EXPECT_EQ(CheckGroup(group, false), S::Failed);
    EXPECT_EQ(FixGroup(group), S::Ok);
    EXPECT_EQ(kind->log.back(), "EndFix");

    Model::ConfigGroup unknown{"no such kind", Entries({"x"})};
    // An unregistered type gives NotRun for both runs and leaves the entries untouched.
    EXPECT_EQ(CheckGroup(unknown, true), S::NotRun);
    EXPECT_EQ(FixGroup(unknown), S::NotRun);
    EXPECT_EQ(unknown.entries[0].status, 99);
}

TEST_F(EngineRunsTest, ItemsCheckEachDetectEntryAsARun) {
    ScriptedKind* kind = Register("scripted-item");
    kind->check = {{"old", S::Outdated}, {"bad", S::Failed}, {"off", S::Disabled}};
    // Builds an item whose detect entries name their kind through the dtype attribute.
    auto item = [](std::vector<std::pair<std::string, std::string>> detect) {
        Model::ConfigItem i;
        for (const auto& [text, dtype] : detect) {
            i.detect.push_back(Entry(text, {{"dtype", dtype}}));
        }
        return i;
    };
    struct Case {
        const char* name;
        Model::ConfigItem item;
        bool stop;
        S result;
        std::size_t checked;
    };
    // A failure outranks Outdated, and without stop the last failure wins. Kind names match
    // exactly, so "Scripted-item" finds no kind and the check ends with KindMissing after one run.
    Case cases[] = {
        {"no detect entries", item({}), true, S::Ok, 0},
        {"outdated and ok", item({{"old", "scripted-item"}, {"ok", "scripted-item"}}), false,
         S::Outdated, 2},
        {"failure beats outdated", item({{"bad", "scripted-item"}, {"old", "scripted-item"}}),
         false, S::Failed, 2},
        {"the last failure without stop",
         item({{"bad", "scripted-item"}, {"off", "scripted-item"}}), false, S::Disabled, 2},
        {"the first failure with stop", item({{"bad", "scripted-item"}, {"off", "scripted-item"}}),
         true, S::Failed, 1},
        {"a missing kind ends the check",
         item({{"ok", "scripted-item"}, {"x", "Scripted-item"}, {"bad", "scripted-item"}}), false,
         S::KindMissing, 1},
    };
    for (Case& c : cases) {
        // The log is cleared for each case, so the BeginCheck count belongs to that case alone.
        kind->log.clear();
        EXPECT_EQ(CheckItem(c.item, c.stop), c.result) << c.name;
        // Every entry is a run of its own.
        EXPECT_EQ(std::count(kind->log.begin(), kind->log.end(), "BeginCheck"),
                  static_cast<long>(c.checked))
            << c.name;
    }
}

// On 32-bit Windows the entry marked for the 64-bit view is skipped, so only the plain entry runs,
// and it passes.
TEST_F(EngineRunsTest, ThirtyTwoBitWindowsSkipsEntriesForThe64BitView) {
    ScriptedKind* kind = Register("scripted-bits");
    kind->check = {{"wide", S::Failed}};
    Model::ConfigItem item;
    item.detect.push_back(Entry("wide", {{"dtype", "scripted-bits"}, {"bit", "64"}}));
    item.detect.push_back(Entry("plain", {{"dtype", "scripted-bits"}, {"bit", "32"}}));

    UseImage(WindowsRelease::Win7, Architecture::X86);
    EXPECT_EQ(CheckItemOnThisSystem(item), S::Ok);
    // The statuses went to copies.
    EXPECT_EQ(item.detect[0].status, 0);
    EXPECT_EQ(item.detect[1].status, 0);

    UseImage(WindowsRelease::Win7, Architecture::X64);
    // On a 64-bit image the entry marked 64 is checked and fails, and this time the statuses are
    // written into the item itself.
    EXPECT_EQ(CheckItemOnThisSystem(item), S::Failed);
    EXPECT_EQ(item.detect[0].status, -2);
    EXPECT_EQ(item.detect[1].status, 2);
}

TEST_F(EngineRunsTest, TheFactoryHoldsOneObjectPerKind) {
    const char* names[] = {"registry", "clsid",   "file",     "host",       "dns",
                           "trust",    "cfca",    "url",      "iehomepage", "compatibility",
                           "service",  "install", "uninstall"};
    for (const char* name : names) {
        ICheckFix* kind = GetCheckFix(name);
        ASSERT_NE(kind, nullptr) << name;
        // A second lookup returns the same object, so state set on a kind lasts from one run to
        // the next.
        EXPECT_EQ(GetCheckFix(name), kind) << name;
    }
    // Lookup is exact, so a different case, a trailing space or an empty name all miss.
    EXPECT_EQ(GetCheckFix("Registry"), nullptr);
    EXPECT_EQ(GetCheckFix("registry "), nullptr);
    EXPECT_EQ(GetCheckFix(""), nullptr);

    struct Counted : ScriptedKind {
        explicit Counted(int* destroyed) : destroyed_(destroyed) {}
        ~Counted() override { ++*destroyed_; }
        int* destroyed_;
    };
    int destroyed = 0;
    // Registering under a name that is already taken destroys the object it replaces, which
    // Counted's destructor counts once.
    RegisterCheckFix("scripted-replaced", std::make_unique<Counted>(&destroyed));
    RegisterCheckFix("scripted-replaced", std::make_unique<ScriptedKind>());
    EXPECT_EQ(destroyed, 1);
}

// The kinds whose probes this engine lacks answer NotSupported, never Ok.
TEST(ProgressAttributesTest, WrittenAndReadBack) {
    struct Case {
        Network::DownloadProgressProc procedure;
        std::int32_t context;
        const char* contextText;
    };
    // The lambda has no captures, so unary plus converts it to a plain function pointer.
    auto report = [](Network::DownloadProgressInfo*) { return true; };
    // Worked: the context is written as the unsigned 64-bit value of its sign-extended 32 bits, so
    // -1 becomes 18446744073709551615 and INT32_MIN becomes 18446744071562067968. Reading it back
    // gives those low 32 bits as an unsigned value.
    const Case cases[] = {
        {nullptr, 0, "0"},
        {+report, -1, "18446744073709551615"},
        {+report, 7, "7"},
        {nullptr, INT32_MIN, "18446744071562067968"},
    };
    for (const Case& c : cases) {
        Model::ConfigEntry entry;
        WriteProgressAttributes(entry, c.procedure, c.context);
        EXPECT_EQ(entry.attributes.Get(kProgressContextAttribute), c.contextText);
        // The procedure is stored as the decimal value of its address, which is 0 for null.
        EXPECT_EQ(entry.attributes.Get(kDownloadNotifyAttribute),
                  std::to_string(reinterpret_cast<std::uintptr_t>(c.procedure)));
        const ProgressTarget target = ReadProgressAttributes(entry);
        EXPECT_EQ(target.procedure, c.procedure);
        EXPECT_EQ(target.context, static_cast<std::uint32_t>(c.context));
    }
    // A procedure text that is not a number reads as null, and a negative context text reads as 0.
    // An entry with no attributes also gives 0.
    Model::ConfigEntry odd;
    odd.attributes.Insert(kDownloadNotifyAttribute, "none");
    odd.attributes.Insert(kProgressContextAttribute, "-5");
    const ProgressTarget target = ReadProgressAttributes(odd);
    EXPECT_EQ(target.procedure, nullptr);
    EXPECT_EQ(target.context, 0u);
    EXPECT_EQ(ReadProgressAttributes(Model::ConfigEntry{}).context, 0u);
}

TEST_F(EngineRunsTest, TheGuardGivesOnlyMarkedEntriesThe64BitView) {
    struct Case {
        WindowsRelease release;
        Architecture arch;
        const char* bit;
        bool view64;
    };
    // Only the exact text 64 on a 64-bit image selects the 64-bit view. A trailing space or a
    // 32-bit image does not.
    const Case cases[] = {
        {WindowsRelease::Win7, Architecture::X64, "64", true},
        {WindowsRelease::Win7, Architecture::X64, "32", false},
        {WindowsRelease::Win7, Architecture::X64, "64 ", false},
        {WindowsRelease::Win7, Architecture::X86, "64", false},
    };
    for (const Case& c : cases) {
        UseImage(c.release, c.arch);
        const bool wow64 = c.arch == Architecture::X64;
        {
            const Wow64ViewGuard guard(Entry("x", {{"bit", c.bit}}));
            EXPECT_EQ(guard.Is64BitView(), c.view64);
            EXPECT_EQ(guard.ViewFlags(), c.view64 ? Platform::KEY_WOW64_64KEY : 0u);
            // While an entry's guard holds the 64-bit view, file system redirection is off.
            // Otherwise it stays on under WOW64.
            EXPECT_EQ(Platform::Wow64FsRedirectionEnabled(), wow64 && !c.view64);
        }
        // Leaving the scope restores redirection to the state it had before the guard.
        EXPECT_EQ(Platform::Wow64FsRedirectionEnabled(), wow64);
        {
            // A guard built with no entry turns redirection off for its scope without choosing the
            // 64-bit registry view.
            const Wow64ViewGuard whole;
            EXPECT_FALSE(whole.Is64BitView());
            EXPECT_FALSE(Platform::Wow64FsRedirectionEnabled());
        }
        EXPECT_EQ(Platform::Wow64FsRedirectionEnabled(), wow64);
    }
}

}  // namespace
}  // namespace Quarvel::Assistant::Testing
