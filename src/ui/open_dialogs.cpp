/*
 * Keeps the open dialogs as raw pointers in a vector that is never freed, and posts quit code 0
 * when the last one goes.
 */
#include "ui/open_dialogs.h"

#include <algorithm>

#include "ui/message_loop.h"

namespace Quarvel::UI {

namespace {

std::vector<IBSDialog*>& List() {
    static auto* list = new std::vector<IBSDialog*>;
    return *list;
}

}  // namespace

void AddOpenDialog(IBSDialog* dialog) {
    List().push_back(dialog);
}

void RemoveOpenDialog(IBSDialog* dialog) {
    auto& list = List();
    const auto it = std::find(list.begin(), list.end(), dialog);
    // Removing a dialog that is not listed does nothing and cannot trigger a quit.
    if (it == list.end()) return;
    list.erase(it);
    if (list.empty()) PostQuitMessage(0);
}

const std::vector<IBSDialog*>& OpenDialogs() {
    return List();
}

}  // namespace Quarvel::UI
