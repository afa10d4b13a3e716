/*
 * Answers the host's check commands in two ways. By name, a configuration group is checked or
 * fixed according to its type and the network state, and otherwise a built-in check answers. By
 * index, an item is checked and, in fix mode, installed or repaired, then checked again so that
 * its state is mapped for the page. A process-wide progress index is set for fix runs.
 */
#include "assistant/engine/evaluate_check.h"

#include <atomic>

#include "assistant/configuration_access.h"
#include "assistant/engine/builtin_checks.h"
#include "assistant/engine/engine_runs.h"
#include "assistant/engine/item_operations.h"
#include "common/text_convert.h"

namespace Quarvel::Assistant {

namespace {

// Atomic, because the page's progress display may read it while a fix is running.
std::atomic<std::int32_t> g_progressIndex{-1};

// The NetworkState value for a reachable public site.
constexpr std::int32_t kPublicSiteAnswers = 2;

bool EvaluateGroup(Model::ConfigGroup& group, CheckMode mode, NetworkContext& context) {
    if (group.type == "trust" || group.type == "compatibility") {
        // The check uses stop, and the fix runs only when the check is not Ok. The fix skips the
        // entries the check left Ok, in both modes.
        return CheckGroup(group, true) == CheckStatus::Ok || FixGroup(group) == CheckStatus::Ok;
    }
    if (group.type == "dns") {
        // In fix mode this is false and no run happens. The network state is tested before the
        // group, so no check runs while the site is unreachable.
        return mode == CheckMode::Check && context.NetworkState() == kPublicSiteAnswers &&
               CheckGroup(group, true) == CheckStatus::Ok;
    }
    // There is no check first, so the statuses from an earlier check decide which entries are
    // skipped.
    if (mode == CheckMode::Fix) return FixGroup(group) == CheckStatus::Ok;
    const bool passed = CheckGroup(group, false) == CheckStatus::Ok;
    // The url check still runs and records its statuses, but its result is ignored while the site
    // does not answer.
    if (group.type == "url" && context.NetworkState() != kPublicSiteAnswers) return false;
    return passed;
}

}  // namespace

ItemState ItemStateOf(CheckStatus status) {
    switch (status) {
        case CheckStatus::Ok:
            return ItemState::Installed;
        case CheckStatus::Disabled:
            return ItemState::NeedsRepair;
        case CheckStatus::Outdated:
            return ItemState::NeedsUpdate;
        default:
            // NotRun, Failed, NotSupported, Cancelled and KindMissing all land here.
            return ItemState::NotInstalled;
    }
}

std::int32_t GetProgressIndex() {
    return g_progressIndex;
}

void SetProgressIndex(std::int32_t index) {
    g_progressIndex = index;
}

bool EvaluateCheck(std::int32_t index, CheckMode mode, std::int32_t* state) {
    Model::ConfigItem* item = GetItem(static_cast<std::uint32_t>(index));
    if (!item) return false;
    if (mode == CheckMode::Fix) {
        SetProgressIndex(index);
        // The first check only picks the action. Ok and any other status leave the item as it is.
        switch (CheckItemOnThisSystem(*item)) {
            case CheckStatus::Outdated:
            case CheckStatus::Failed:
                InstallItem(*item, nullptr, 0);
                break;
            case CheckStatus::Disabled:
                ReenableControls(*item);
                break;
            default:
                break;
        }
    }
    // Checked again in both modes, so the state shows the effect of the repair. The install's own
    // result is not used.
    const ItemState result = ItemStateOf(CheckItemOnThisSystem(*item));
    if (state) *state = static_cast<std::int32_t>(result);
    return true;
}

bool EvaluateCheck(std::u16string_view name, CheckMode mode, NetworkContext& context) {
    const std::string type = Utf16ToUtf8(name);
    // Group names come before "connection" and the built-in checks.
    if (Model::ConfigGroup* group = FindGroup(type)) return EvaluateGroup(*group, mode, context);
    if (type == "connection") return context.CheckConnection();
    // A built-in check with no value counts as false.
    return RunBuiltInCheck(type, mode).value_or(false);
}

}  // namespace Quarvel::Assistant
