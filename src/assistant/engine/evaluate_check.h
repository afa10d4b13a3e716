// The engine's entry for the host commands do_check, do_fix and do_install: by name (a check
// group of the configuration or a built-in check) the result is a truth value; by item index
// the item is tested and, in fix mode, installed or repaired, and its state is the result.
#pragma once

#include <cstdint>
#include <string_view>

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

// What checks by name need from the program around the engine.
class NetworkContext {
  public:
    virtual ~NetworkContext() = default;
    // 2: the bank's public site answers; 1: only the intranet configuration server; 0: none.
    virtual std::int32_t NetworkState() = 0;
    // The "connection" check: probes the network, updates the state and the page; true while
    // the state is 1 or 2.
    virtual bool CheckConnection() = 0;
};

// EvaluateCheck for a name (UTF-16): a check group of the configuration first — "trust" and
// "compatibility" repair what they find even in check mode, "dns" and "url" pass only while the
// public site answers, "dns" cannot fix — then the built-in checks. Any other name: false.
bool EvaluateCheck(std::u16string_view name, CheckMode mode, NetworkContext& context);

}  // namespace Quarvel::Assistant
