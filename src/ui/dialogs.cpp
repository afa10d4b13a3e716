/*
 * Keeps the process-wide dialogs implementation and builds message and yes/no requests for it,
 * resolving each ResourceText to its final string before the request is shown.
 */
#include "ui/dialogs.h"

#include <atomic>

#include "ui/string_resources.h"
#include "ui/terminal_dialogs.h"

namespace Quarvel::UI {

namespace {

// The holder is heap-allocated and never freed, so it outlives static destruction; the
// function-local static is initialised once even under concurrent first calls, starting with
// terminal dialogs that answer No.
std::atomic<std::shared_ptr<IDialogs>>& Current() {
    static auto* current = new std::atomic<std::shared_ptr<IDialogs>>(
        std::make_shared<TerminalDialogs>(TerminalAnswer::No));
    return *current;
}

}  // namespace

std::u16string ResourceText::Resolve() const {
    // A nonzero id loads the string resource and ignores text_; otherwise the stored text is used,
    // which is empty for null.
    return id_ != 0 ? LoadStringResource(static_cast<UINT>(id_)) : text_;
}

void SetDialogs(std::shared_ptr<IDialogs> dialogs) {
    Current().store(std::move(dialogs));
}

std::shared_ptr<IDialogs> CurrentDialogs() {
    return Current().load();
}

int ShowMessage(const ResourceText& content, const ResourceText& instruction,
                const ResourceText& title, int kind, HWND owner) {
    DialogRequest request;
    request.kind = DialogKind::Message;
    request.content = content.Resolve();
    request.instruction = instruction.Resolve();
    request.title = title.Resolve();
    request.icon = kind;
    request.owner = owner;
    // The shared_ptr is loaded atomically and held for the call, so a concurrent SetDialogs cannot
    // free the implementation during Show.
    return CurrentDialogs()->Show(request);
}

int AskYesNo(const ResourceText& content, const ResourceText& instruction,
             const ResourceText& title, const ResourceText& yesText, const ResourceText& noText,
             HWND owner) {
    DialogRequest request;
    request.kind = DialogKind::YesNo;
    request.content = content.Resolve();
    request.instruction = instruction.Resolve();
    request.title = title.Resolve();
    request.yesText = yesText.Resolve();
    request.noText = noText.Resolve();
    request.owner = owner;
    return CurrentDialogs()->Show(request);
}

}  // namespace Quarvel::UI
