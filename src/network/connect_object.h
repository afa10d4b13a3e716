// The object behind a WinHTTP connection handle: a host and port of a session, and the curl
// channel whose connections the requests to them reuse. The channel (and with it every TCP
// connection it holds) goes away with the handle.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "network/curl_channel.h"
#include "network/internet_object.h"
#include "network/session_object.h"

namespace Quarvel::Network::detail {

class ConnectObject : public InternetObject {
  public:
    ConnectObject(std::shared_ptr<SessionObject> session, std::u16string host, INTERNET_PORT port);

    SessionObject& Session() const { return *session_; }
    const std::u16string& Host() const { return host_; }
    INTERNET_PORT Port() const { return port_; }

    // The idle channel, or a new one when a request holds it already (null when curl fails).
    std::unique_ptr<CurlChannel> TakeChannel();
    // Keeps a channel for the next request (one is kept; another is closed).
    void ReturnChannel(std::unique_ptr<CurlChannel> channel);

  private:
    const std::shared_ptr<SessionObject> session_;
    const std::u16string host_;
    const INTERNET_PORT port_;
    std::mutex mutex_;
    std::unique_ptr<CurlChannel> idle_;
};

}  // namespace Quarvel::Network::detail
