// Runs of a kind over entries, and the checks and fixes of groups and items. None of them
// shows anything; all return CheckStatus values.
#pragma once

#include <span>

#include "assistant/engine/check_fix.h"
#include "assistant/item_configuration.h"

namespace Quarvel::Assistant {

// BeginCheck, every entry's Check (statuses reset to NotRun first and then recorded), EndCheck.
// Outdated never stops a run and never hides a failure. With stop, the first failure ends the
// run at once; without, a failure is returned after all entries and EndCheck is not called.
CheckStatus RunCheck(ICheckFix& kind, std::span<Model::ConfigEntry> entries, bool stop);

// BeginFix, Fix of every entry whose status is not Ok (its result recorded; the first that is
// not Ok ends the run), EndFix.
CheckStatus RunFix(ICheckFix& kind, std::span<Model::ConfigEntry> entries);

// The kind named by the group's type over all its entries; NotRun when no kind has that name.
CheckStatus CheckGroup(Model::ConfigGroup& group, bool stop);
CheckStatus FixGroup(Model::ConfigGroup& group);

// Each detect entry as a run of its own, by the kind its "dtype" names: KindMissing (and the
// end) for a name without a kind; otherwise the last failure (the first with stop), else
// Outdated when one was met, else Ok.
CheckStatus CheckItem(Model::ConfigItem& item, bool stop);

// CheckItem without stop; on 32-bit Windows only the detect entries without bit="64" are
// checked, as copies that receive the statuses.
CheckStatus CheckItemOnThisSystem(Model::ConfigItem& item);

}  // namespace Quarvel::Assistant
