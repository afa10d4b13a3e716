#include "ui/page_object.h"

#include "ui/message_loop.h"
#include "ui/page_link.h"

namespace Quarvel::UI {

PageObject::~PageObject() {
    // The last reference may go on a worker; the page is told on the window's thread.
    PostToMainContext([link = link_, handle = handle_, page = page_] {
        if (auto strong = link.lock()) strong->ReleaseObject(handle, page);
    });
}

HRESULT PageObject::Invoke(std::u16string_view member, WORD flags, std::span<const Variant> args,
                           Variant* result) {
    // Checked first, so that no other thread ever holds the link.
    if (GetCurrentThreadId() != windowThread_) return RPC_E_WRONG_THREAD;
    auto link = link_.lock();
    if (!link) return RPC_E_DISCONNECTED;
    return link->InvokeObject(handle_, page_, member, flags, args, result);
}

}  // namespace Quarvel::UI
