#include "assistant/engine/evaluate_check.h"

#include <atomic>

#include "assistant/configuration_access.h"
#include "assistant/engine/engine_runs.h"
#include "assistant/engine/item_operations.h"

namespace Quarvel::Assistant {

namespace {

std::atomic<std::int32_t> g_progressIndex{-1};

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
    const ItemState result = ItemStateOf(CheckItemOnThisSystem(*item));
    if (state) *state = static_cast<std::int32_t>(result);
    return true;
}

}  // namespace Quarvel::Assistant
