/*
 * Prints a dialog request as text on the given stream and answers it at once, without waiting: a
 * YesNo request gets the answer set at construction, and every other kind gets IDOK.
 */
#include "ui/terminal_dialogs.h"

#include <string>

#include "common/text_convert.h"

namespace Quarvel::UI {

namespace {

// Icon codes 1 to 5 get a label; any other code, including 0, prints no label.
const char* IconLabel(int icon) {
    switch (icon) {
        case 1:
            return "information";
        case 2:
            return "warning";
        case 3:
            return "question";
        case 4:
            return "shield";
        case 5:
            return "error";
        default:
            return nullptr;
    }
}

}  // namespace

int TerminalDialogs::Show(const DialogRequest& request) {
    std::string text = "[" + Utf16ToUtf8(request.title) + "]";
    if (const char* label = IconLabel(request.icon)) text += std::string(" (") + label + ")";
    text += "\n";
    if (!request.instruction.empty()) text += Utf16ToUtf8(request.instruction) + "\n";
    if (!request.content.empty()) text += Utf16ToUtf8(request.content) + "\n";
    // Example: a YesNo request titled "Setup" with icon 2 and the answer No prints "[Setup]
    // (warning)", any instruction and content lines, then "-> ", the no-button text and " (no)".
    int result = IDOK;
    if (request.kind == DialogKind::YesNo) {
        result = answer_ == TerminalAnswer::Yes ? IDYES : IDNO;
        const auto& chosen = result == IDYES ? request.yesText : request.noText;
        text += "-> " + Utf16ToUtf8(chosen) + (result == IDYES ? " (yes)\n" : " (no)\n");
    } else {
        text += "-> OK\n";
    }
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
    return result;
}

}  // namespace Quarvel::UI
