/*
 * Drives one kind through its begin, per-entry and end calls, writing each entry's status into the
 * entry itself. CheckGroup and FixGroup pick the kind from the group's type. CheckItem gives every
 * detect entry a one-entry run of its own. RunFix depends on statuses left by an earlier check: it
 * skips entries already Ok, so a fix with no check before it treats every entry as needing repair.
 */
#include "assistant/engine/engine_runs.h"

#include "assistant/engine/check_fix_factory.h"
#include "system/wow64.h"

namespace Quarvel::Assistant {

CheckStatus RunCheck(ICheckFix& kind, std::span<Model::ConfigEntry> entries, bool stop) {
    // A failing BeginCheck returns before the reset, so the entries keep the statuses of an
    // earlier run.
    CheckStatus result = kind.BeginCheck();
    if (result != CheckStatus::Ok) return result;
    // Resetting first means that, with stop, the entries after the failing one show NotRun instead
    // of old results.
    for (Model::ConfigEntry& entry : entries) SetStatus(entry, CheckStatus::NotRun);
    bool outdated = false;
    for (Model::ConfigEntry& entry : entries) {
        const CheckStatus status = kind.Check(entry);
        SetStatus(entry, status);
        if (status == CheckStatus::Outdated) {
            outdated = true;
        } else if (status != CheckStatus::Ok) {
            if (stop) return status;
            result = status;
        }
    }
    // With stop, any failure has already returned, so EndCheck always runs on this path.
    if (!stop && result != CheckStatus::Ok) return result;
    result = kind.EndCheck();
    if (result != CheckStatus::Ok) return result;
    // Example: Ok, Outdated, Ok gives Outdated. Ok, Outdated, Failed without stop returns Failed
    // at the line above.
    return outdated ? CheckStatus::Outdated : CheckStatus::Ok;
}

CheckStatus RunFix(ICheckFix& kind, std::span<Model::ConfigEntry> entries) {
    if (const CheckStatus begin = kind.BeginFix(); begin != CheckStatus::Ok) return begin;
    for (Model::ConfigEntry& entry : entries) {
        // After a RunCheck with stop, the entries past the first failure are NotRun, so they are
        // fixed as well.
        if (StatusOf(entry) == CheckStatus::Ok) continue;
        const CheckStatus status = kind.Fix(entry);
        SetStatus(entry, status);
        if (status != CheckStatus::Ok) return status;
    }
    return kind.EndFix();
}

CheckStatus CheckGroup(Model::ConfigGroup& group, bool stop) {
    ICheckFix* kind = GetCheckFix(group.type);
    return kind ? RunCheck(*kind, group.entries, stop) : CheckStatus::NotRun;
}

CheckStatus FixGroup(Model::ConfigGroup& group) {
    ICheckFix* kind = GetCheckFix(group.type);
    return kind ? RunFix(*kind, group.entries) : CheckStatus::NotRun;
}

CheckStatus CheckItem(Model::ConfigItem& item, bool stop) {
    CheckStatus result = CheckStatus::Ok;
    bool outdated = false;
    for (Model::ConfigEntry& entry : item.detect) {
        ICheckFix* kind = GetCheckFix(entry.attributes.Get("dtype"));
        if (!kind) {
            // This ends the loop even without stop.
            result = CheckStatus::KindMissing;
            break;
        }
        // A one-entry span gives each detect entry its own BeginCheck and EndCheck.
        const CheckStatus status = RunCheck(*kind, std::span(&entry, 1), true);
        if (status == CheckStatus::Outdated) {
            outdated = true;
        } else if (status != CheckStatus::Ok) {
            result = status;
            if (stop) break;
        }
    }
    if (result != CheckStatus::Ok) return result;
    return outdated ? CheckStatus::Outdated : CheckStatus::Ok;
}

CheckStatus CheckItemOnThisSystem(Model::ConfigItem& item) {
    // When the process is not under WOW64, entries with bit="64" are left out.
    if (System::IsWow64()) return CheckItem(item, false);
    Model::ConfigItem thisSystem;
    for (const Model::ConfigEntry& entry : item.detect) {
        // The copies receive the statuses, so the item's own detect entries keep the ones they
        // had.
        if (entry.attributes.Get("bit") != "64") thisSystem.detect.push_back(entry);
    }
    return CheckItem(thisSystem, false);
}

}  // namespace Quarvel::Assistant
