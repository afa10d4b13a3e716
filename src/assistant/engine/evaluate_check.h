// The engine's entry for the host commands do_check, do_fix and do_install on an item index
// (a VT_I4 argument): the item is tested and, in fix mode, installed or repaired, and its state
// is the result.
#pragma once

#include <cstdint>

#include "assistant/engine/check_status.h"

namespace Quarvel::Assistant {

enum class CheckMode { Check, Fix };

// The item state that goes to the page.
enum class ItemState : std::int32_t {
    Installed = 0,     // installed and in order
    NeedsRepair = 1,   // installed, a control is disabled in the browser
    NeedsUpdate = 2,   // installed, a version or digest is not the required one
    NotInstalled = 3,  // anything else
};

ItemState ItemStateOf(CheckStatus status);

// The process-wide index that the page's progress display receives (-1, the assistant's own
// update, at start). Fix mode on an item sets it to the item's index.
std::int32_t GetProgressIndex();
void SetProgressIndex(std::int32_t index);

// EvaluateCheck for an item index: false, and *state untouched, when there is no item with that
// index. In fix mode, an item that checks Outdated or Failed is installed (no progress
// procedure, context 0) and one that checks Disabled has its controls re-enabled; then the item
// is checked afresh and its state written to *state (may be null).
bool EvaluateCheck(std::int32_t index, CheckMode mode, std::int32_t* state);

}  // namespace Quarvel::Assistant
