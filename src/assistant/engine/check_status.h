// The result of every check and fix, kept in the status field of each configuration entry.
#pragma once

#include <cstdint>

#include "assistant/item_configuration.h"

namespace Quarvel::Assistant {

enum class CheckStatus : std::int32_t {
    Ok = 2,             // the requirement is met, or the fix succeeded
    Outdated = 1,       // present, but not the required version or digest
    NotRun = 0,         // no check has run yet; a group whose type names no kind
    NotSupported = -1,  // the kind cannot do this
    Failed = -2,        // the requirement is not met, or the fix failed
    Disabled = -3,      // a control is in order but the browser has it disabled
    Cancelled = -4,     // the user refused the import of a root certificate
    KindMissing = -5,   // a detect entry names a kind that does not exist
};

inline CheckStatus StatusOf(const Model::ConfigEntry& entry) {
    return static_cast<CheckStatus>(entry.status);
}

inline void SetStatus(Model::ConfigEntry& entry, CheckStatus status) {
    entry.status = static_cast<std::int32_t>(status);
}

}  // namespace Quarvel::Assistant
