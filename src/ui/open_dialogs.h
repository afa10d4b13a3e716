// The open-dialog list: every dialog whose window exists, in creation order. Touched only on
// the window's thread. When it becomes empty the program is told to quit.
#pragma once

#include <vector>

#include "ui/bs_dialog.h"

namespace Quarvel::UI {

void AddOpenDialog(IBSDialog* dialog);
// Removes the dialog; PostQuitMessage(0) when the list becomes empty.
void RemoveOpenDialog(IBSDialog* dialog);
const std::vector<IBSDialog*>& OpenDialogs();

}  // namespace Quarvel::UI
