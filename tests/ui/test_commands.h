// The command callback of the test hosts: a handful of commands that let a test observe the
// order in which the bridge runs things, from the page's side and the host's.
#pragma once

#include <string>

#include "ui/bs_dialog.h"

namespace Quarvel::UI::Test {

// Commands (name: what it does → result):
//   echo a1            → a1 unchanged
//   vt a1              → VT_I4 with a1's VARTYPE
//   log a1             → appends a1 to the log
//   get_log            → the log, entries joined by ","
//   wait_logged a1     → waits (10 s at most) until a1 is in the log → whether it came
//   step a1            → logs "start:a1", works a little, logs "end:a1" → a1
//   page_call f [a2]   → CallScript(f, a2) → its HRESULT; logs "page_call:<hr>:<value>"
//   get_var name       → GetScriptVariable(name) → the value, or the HRESULT as VT_I4 on failure
//   worker_calls_page f → (for asyncallc) marks the worker ready, then CallScript(f, "from
//                        worker") and logs "worker:<hr>"
//   hold_until_worker  → (for callc) waits until the worker is ready, lingers, logs "hold:end"
//   ask a1             → AskYesNo(a1, …) → the answer as VT_I4
//   tell a1            → ShowMessage(a1, …) → the result as VT_I4
//   ui_notify a1       → logs "ui_notify:a1"
//   a number n         → "command #n"
// Any other name gives VT_EMPTY.
Variant RunTestCommand(IBSDialog* dialog, const Variant* name, const Variant* a1, const Variant* a2,
                       const Variant* a3, const Variant* a4);

}  // namespace Quarvel::UI::Test
