/*
 * Sends the host's requests to one page as JSON messages and matches the page's answers to them by
 * id. Request records a Pending entry, then transmits it or queues it while disconnected, and
 * normally waits in a nested loop until Answer, Fail or the grace timer marks it done. The
 * transport reports connection changes through Connected, Disconnected, NewPage and Gone. The page
 * counter makes the objects of earlier pages fail.
 */
#include "ui/page_link.h"

#include <glib.h>

#include "common/text_convert.h"
#include "ui/message_loop.h"
#include "ui/page_object.h"
#include "ui/variant_json.h"

namespace Quarvel::UI {

PageLink::PageLink(std::chrono::milliseconds reconnectGrace)
    : reconnectGrace_(reconnectGrace), windowThread_(GetCurrentThreadId()) {}

PageLink::~PageLink() {
    CancelGraceTimer();
}

HRESULT PageLink::Request(Json message, bool needsAnswer, Variant* result, Json* reply) {
    if (GetCurrentThreadId() != windowThread_) return RPC_E_WRONG_THREAD;
    if (gone_) return RPC_E_DISCONNECTED;
    // Inside a SyncCall the page is itself blocked waiting on the host, so waiting here for its
    // answer could never end; such requests are sent without waiting.
    const bool wait = syncDepth_ == 0;
    if (!wait && needsAnswer) return E_PENDING;

    // Ids are "p" plus a counter that starts at 1: p1, p2, and so on.
    const std::string id = "p" + std::to_string(++nextId_);
    // "op" and "id" lead the line; the rest follows in the order it was written.
    Json framed = {{"op", message["op"]}, {"id", id}};
    for (auto& [key, value] : message.items()) {
        if (key != "op") framed[key] = std::move(value);
    }
    message = std::move(framed);
    auto pending = std::make_shared<Pending>();
    pending_[id] = pending;
    if (connected_) {
        pending->sent = true;
        Transmit(message);
    } else {
        pending->message = std::move(message);
        queued_.push_back(id);
        ArmGraceTimer();
    }
    if (!wait) {
        // A request that is already done is dropped now; otherwise `detached` makes Answer or Fail
        // drop it once it ends, since nobody waits for it.
        if (pending->done) {
            pending_.erase(id);
        } else {
            pending->detached = true;
        }
        return S_OK;
    }
    // Keeps this link alive while the nested loop runs whatever the page asks meanwhile.
    const auto self = shared_from_this();
    // The local shared_ptr keeps the entry readable until Answer, Disconnected, Gone or
    // GraceExpired sets done.
    PumpMessagesUntil([&] { return pending->done; });
    pending_.erase(id);
    if (result != nullptr) *result = std::move(pending->value);
    if (reply != nullptr) *reply = std::move(pending->reply);
    return pending->hr;
}

bool PageLink::Answer(const std::string& id, HRESULT hr, Variant value, Json reply) {
    const auto it = pending_.find(id);
    // A late or repeated answer, such as one for an id already failed by a disconnect, is refused.
    if (it == pending_.end() || it->second->done) return false;
    auto& pending = *it->second;
    pending.done = true;
    pending.hr = hr;
    pending.value = std::move(value);
    pending.reply = std::move(reply);
    if (pending.detached) pending_.erase(it);
    return true;
}

DispatchPtr PageLink::ObjectFor(std::int64_t handle) {
    return std::make_shared<PageObject>(weak_from_this(), windowThread_, handle, page_);
}

HRESULT PageLink::InvokeObject(std::int64_t handle, std::uint64_t page, std::u16string_view member,
                               WORD flags, std::span<const Variant> args, Variant* result) {
    // page_ counts NewPage calls: an object made under page 2 fails once page 3 has arrived.
    if (page != page_) return RPC_E_DISCONNECTED;
    const std::string name = Utf16ToUtf8(member);
    if (flags & DISPATCH_METHOD) {
        // Calls and sets pass needsAnswer false, so during a synchronous page call they still go
        // out without waiting; a get needs its value and returns E_PENDING then.
        return Request({{"op", "call"},
                        {"object", handle},
                        {"function", name},
                        {"args", ArgumentsInScriptOrder(args)}},
                       false, result);
    }
    if (flags & DISPATCH_PROPERTYPUT) {
        if (args.size() != 1) return DISP_E_TYPEMISMATCH;
        return Request(
            {{"op", "set"}, {"object", handle}, {"name", name}, {"value", VariantToJson(args[0])}},
            false, result);
    }
    if (flags & DISPATCH_PROPERTYGET) {
        return Request({{"op", "get"}, {"object", handle}, {"name", name}}, true, result);
    }
    return DISP_E_MEMBERNOTFOUND;
}

void PageLink::ReleaseObject(std::int64_t, std::uint64_t) {}

HRESULT PageLink::MeasureContent(int&, int&) {
    return E_NOTIMPL;
}

void PageLink::Connected() {
    connected_ = true;
    CancelGraceTimer();
    while (!queued_.empty()) {
        const std::string id = std::move(queued_.front());
        queued_.pop_front();
        const auto it = pending_.find(id);
        // Ids that already ended or were removed while they waited are skipped.
        if (it == pending_.end() || it->second->done) continue;
        it->second->sent = true;
        Transmit(std::exchange(it->second->message, nullptr));
    }
}

void PageLink::NewPage() {
    ++page_;
    // The earlier page will not answer what was sent to it.
    Disconnected();
}

void PageLink::Disconnected() {
    connected_ = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        auto& pending = *it->second;
        // `next` is taken before Fail, which may erase the current entry.
        auto next = std::next(it);
        // Only requests already sent fail; queued ones keep waiting for a reconnect or for the
        // grace timer.
        if (pending.sent && !pending.done) Fail(it->first, pending);
        it = next;
    }
    if (!queued_.empty()) ArmGraceTimer();
}

void PageLink::Gone() {
    connected_ = false;
    gone_ = true;
    CancelGraceTimer();
    queued_.clear();
    for (auto it = pending_.begin(); it != pending_.end();) {
        auto next = std::next(it);
        if (!it->second->done) Fail(it->first, *it->second);
        it = next;
    }
}

void PageLink::Fail(std::string id, Pending& pending) {
    pending.done = true;
    pending.hr = RPC_E_DISCONNECTED;
    if (pending.detached) pending_.erase(id);
}

void PageLink::ArmGraceTimer() {
    // Arming again while a timer runs keeps the first deadline.
    if (graceTimer_ != nullptr) return;
    graceTimer_ = g_timeout_source_new(static_cast<guint>(reconnectGrace_.count()));
    // The callback holds a heap weak_ptr, freed by the destroy notify, so a timer that fires after
    // the link is gone does nothing.
    auto* weak = new std::weak_ptr<PageLink>(weak_from_this());
    g_source_set_callback(
        graceTimer_,
        [](gpointer data) -> gboolean {
            if (auto link = static_cast<std::weak_ptr<PageLink>*>(data)->lock()) {
                link->GraceExpired();
            }
            return G_SOURCE_REMOVE;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<PageLink>*>(data); });
    g_source_attach(graceTimer_, g_main_context_default());
}

void PageLink::CancelGraceTimer() {
    if (graceTimer_ == nullptr) return;
    g_source_destroy(graceTimer_);
    g_source_unref(graceTimer_);
    graceTimer_ = nullptr;
}

void PageLink::GraceExpired() {
    // The source removes itself by returning G_SOURCE_REMOVE; only the link's own reference is
    // dropped here.
    g_source_unref(graceTimer_);
    graceTimer_ = nullptr;
    while (!queued_.empty()) {
        const std::string id = std::move(queued_.front());
        queued_.pop_front();
        const auto it = pending_.find(id);
        if (it != pending_.end() && !it->second->done) Fail(id, *it->second);
    }
}

}  // namespace Quarvel::UI
