// The program's message boxes. ShowMessage and AskYesNo resolve their texts and hand one
// request to the dialogs in use: on a terminal, in a test, on the script protocol, or (with a
// desktop) in a window.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/com_types.h"

namespace Quarvel::UI {

// A text, or the number of a string resource (a value below 0x10000 that is not null).
// Null stands for the empty text.
class ResourceText {
  public:
    ResourceText(std::nullptr_t) {}
    ResourceText(const char16_t* text) : text_(text ? text : u"") {}
    ResourceText(std::u16string_view text) : text_(text) {}
    ResourceText(const std::u16string& text) : text_(text) {}
    ResourceText(int resourceId) : id_(resourceId > 0 && resourceId < 0x10000 ? resourceId : 0) {}

    std::u16string Resolve() const;

  private:
    std::u16string text_;
    int id_ = 0;
};

enum class DialogKind { Message, YesNo };

// Message kinds (the icon): 1 information, 2 warning, 3 question, 4 shield, 5 error; any
// other value shows no icon.
struct DialogRequest {
    DialogKind kind = DialogKind::Message;
    std::u16string content;
    std::u16string instruction;
    std::u16string title;
    int icon = 0;
    std::u16string yesText;
    std::u16string noText;
    HWND owner = nullptr;
};

class IDialogs {
  public:
    virtual ~IDialogs() = default;
    // IDOK for a message; IDYES or IDNO for a question. May be called from any thread.
    virtual int Show(const DialogRequest& request) = 0;
};

// The dialogs in use; the terminal form answering "no" until one is set.
void SetDialogs(std::shared_ptr<IDialogs> dialogs);
std::shared_ptr<IDialogs> CurrentDialogs();

int ShowMessage(const ResourceText& content, const ResourceText& instruction,
                const ResourceText& title, int kind, HWND owner);
int AskYesNo(const ResourceText& content, const ResourceText& instruction,
             const ResourceText& title, const ResourceText& yesText, const ResourceText& noText,
             HWND owner);

}  // namespace Quarvel::UI
