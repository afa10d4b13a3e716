// PageLink: the host's side of one page, as a transport carries it. Host-to-page requests
// (page-function calls, variables, script, constructors, calls on page objects) are sent as
// JSON messages with an id and answered by the page with a reply carrying hr and value.
// Everything here runs on the window's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "ui/dispatch.h"
#include "ui/variant.h"
#include "ui/variant_json.h"

// GLib's source type, declared here so that glib.h (whose TRUE and FALSE are macros) stays
// out of this header.
typedef struct _GSource GSource;

namespace Quarvel::UI {

class PageLink : public std::enable_shared_from_this<PageLink> {
  public:
    PageLink(const PageLink&) = delete;
    PageLink& operator=(const PageLink&) = delete;
    virtual ~PageLink();

    // Sends `message` (its "id" is set here) and waits for the page's reply in a nested
    // iteration of the message loop. While the page is blocked in a synchronous call to the
    // host it cannot answer, so the message is then sent without waiting and the result stays
    // VT_EMPTY; a request that `needsAnswer` fails with E_PENDING instead, unsent. While the
    // page (re)connects the message waits in a queue; a page that is gone fails it with
    // RPC_E_DISCONNECTED. `reply`, when given, receives the whole reply message.
    HRESULT Request(Json message, bool needsAnswer, Variant* result, Json* reply = nullptr);

    // The page's reply to request `id`. False when no request has that id.
    bool Answer(const std::string& id, HRESULT hr, Variant value, Json reply);

    // An object of the current page, known to it by `handle`.
    DispatchPtr ObjectFor(std::int64_t handle);
    // Runs a call on a page object (see IDispatch::Invoke). An object of an earlier page gives
    // RPC_E_DISCONNECTED.
    HRESULT InvokeObject(std::int64_t handle, std::uint64_t page, std::u16string_view member,
                         WORD flags, std::span<const Variant> args, Variant* result);
    // The host dropped its last reference to a page object.
    virtual void ReleaseObject(std::int64_t handle, std::uint64_t page);

    // Held while the page waits in a synchronous call (callc) to the host.
    class SyncCall {
      public:
        explicit SyncCall(PageLink& link) : link_(link) { ++link_.syncDepth_; }
        ~SyncCall() { --link_.syncDepth_; }
        SyncCall(const SyncCall&) = delete;
        SyncCall& operator=(const SyncCall&) = delete;

      private:
        PageLink& link_;
    };

    // The page's body size, for fitting the window to it. E_NOTIMPL where the transport has
    // no layout.
    virtual HRESULT MeasureContent(int& width, int& height);

    DWORD WindowThread() const { return windowThread_; }

  protected:
    // `reconnectGrace`: how long queued requests wait for the page to come back.
    explicit PageLink(std::chrono::milliseconds reconnectGrace);

    virtual void Transmit(const Json& message) = 0;

    // Connection state, reported by the transport.
    void Connected();
    // Another page took the place of the earlier one: what was sent to the earlier page fails,
    // its objects become stale, and requests wait for the new page to connect.
    void NewPage();
    // Requests sent and not answered fail; queued ones wait for a reconnection.
    void Disconnected();
    // The page will not come back: everything pending fails, and so does every later request.
    void Gone();
    bool IsConnected() const { return connected_; }
    std::uint64_t CurrentPage() const { return page_; }

  private:
    struct Pending {
        Json message;
        bool sent = false;
        bool done = false;
        bool detached = false;
        HRESULT hr = S_OK;
        Variant value;
        Json reply;
    };

    void Fail(std::string id, Pending& pending);
    void ArmGraceTimer();
    void CancelGraceTimer();
    void GraceExpired();

    const std::chrono::milliseconds reconnectGrace_;
    const DWORD windowThread_;
    std::map<std::string, std::shared_ptr<Pending>> pending_;
    std::deque<std::string> queued_;
    std::uint64_t nextId_ = 0;
    std::uint64_t page_ = 0;
    int syncDepth_ = 0;
    bool connected_ = false;
    bool gone_ = false;
    GSource* graceTimer_ = nullptr;
};

}  // namespace Quarvel::UI
