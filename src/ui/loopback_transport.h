// The loopback transport: the host serves the page and its resources over HTTP on 127.0.0.1
// and carries the bridge over synchronous requests (callc) and one WebSocket per page
// (asyncallc, deliveries, host-to-page calls). It runs on the main context.
//
// Admission: every request and the WebSocket upgrade must come with Host exactly
// 127.0.0.1:<port>, Origin (when sent) exactly the page's origin, and the run's session secret;
// anything else gets 403 before any command runs. The page obtains the secret by exchanging
// the one-time launch code in LaunchUrl(): the answer sets it as an HttpOnly, SameSite=Strict
// cookie and redirects to the start page. The cookie is the one carrier that every request
// of the page sends by itself (resources, the synchronous requests and the WebSocket upgrade),
// it never appears in a URL, and page script cannot read it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "ui/resource_table.h"

namespace Quarvel::UI {

class CBSDialog;
class LoopbackPage;

struct LoopbackOptions {
    // How long the launch code may wait to be exchanged.
    std::chrono::milliseconds launchCodeLifetime{std::chrono::minutes(1)};
    // A connection that sends nothing for this long is closed; the page's WebSocket excepted.
    std::chrono::seconds idleTimeout{30};
    // How long host-to-page calls wait for a page that lost its WebSocket to come back.
    std::chrono::milliseconds reconnectGrace{std::chrono::seconds(10)};
};

class LoopbackTransport {
  public:
    // Listens on 127.0.0.1 at a port the kernel picks, without address or port sharing; the
    // requests are served once the main context runs. Throws std::system_error when no such
    // socket can be had.
    explicit LoopbackTransport(ResourceTable resources, LoopbackOptions options = {});
    ~LoopbackTransport();
    LoopbackTransport(const LoopbackTransport&) = delete;
    LoopbackTransport& operator=(const LoopbackTransport&) = delete;

    // Makes the page the dialog's page; the launch address leads to the dialog's start page (its
    // HTML resource id, else its resource name, else its start URL). Until then the bridge
    // answers 503.
    void Attach(CBSDialog* dialog);
    int Port() const;
    // The address to open once: it carries the launch code, never the session secret.
    std::string LaunchUrl() const;

  private:
    std::shared_ptr<LoopbackPage> page_;
};

}  // namespace Quarvel::UI
