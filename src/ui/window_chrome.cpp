/*
 * Maps the id of the element that received a click or press to a window action. Ids must match
 * exactly, case included, and an unknown id does nothing.
 */
#include "ui/window_chrome.h"

namespace Quarvel::UI {

ChromeAction ClickAction(std::u16string_view receivingId) {
    if (receivingId == u"ui_close") return ChromeAction::Cancel;
    if (receivingId == u"ui_quit") return ChromeAction::Quit;
    if (receivingId == u"ui_maximize") return ChromeAction::Maximize;
    if (receivingId == u"ui_restore") return ChromeAction::Restore;
    if (receivingId == u"ui_minimize") return ChromeAction::Minimize;
    if (receivingId == u"ui_menu") return ChromeAction::Menu;
    return ChromeAction::None;
}

bool PressDragsWindow(std::u16string_view receivingId) {
    // An element with no id drags the window too.
    return receivingId.empty() || receivingId == u"ui_title";
}

}  // namespace Quarvel::UI
