// The page elements that act on the window, and what a press or click on them does.
#pragma once

#include <string_view>

namespace Quarvel::UI {

enum class ChromeAction { None, Cancel, Quit, Maximize, Restore, Minimize, Menu };

// The action of a click, chosen by the id of the element that received it (the innermost
// one, which may be a child of the chrome element the handler is bound to).
ChromeAction ClickAction(std::u16string_view receivingId);
// Whether a mouse press inside "ui_title" drags the window: it does when the receiving element
// is "ui_title" itself or has no id; an element with another id does nothing.
bool PressDragsWindow(std::u16string_view receivingId);

}  // namespace Quarvel::UI
