// The machine's own boxes — the confirmation before a certificate enters the user's ROOT store
// and plain message boxes of the probes — shown through the program's dialogs, so that the
// user (or a script driving the program) answers them like any other box.
#pragma once

namespace Quarvel {

void ConnectMachinePrompts();

}  // namespace Quarvel
