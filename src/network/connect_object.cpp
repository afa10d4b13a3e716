#include "network/connect_object.h"

namespace Quarvel::Network::detail {

ConnectObject::ConnectObject(std::shared_ptr<SessionObject> session, std::u16string host,
                             INTERNET_PORT port)
    : InternetObject(session->GetTimeouts()),
      session_(std::move(session)),
      host_(std::move(host)),
      port_(port) {}

std::unique_ptr<CurlChannel> ConnectObject::TakeChannel() {
    {
        std::lock_guard lock(mutex_);
        if (idle_) return std::move(idle_);
    }
    return CurlChannel::Create();
}

void ConnectObject::ReturnChannel(std::unique_ptr<CurlChannel> channel) {
    std::unique_ptr<CurlChannel> surplus;
    std::lock_guard lock(mutex_);
    if (idle_) {
        surplus = std::move(channel);
    } else {
        idle_ = std::move(channel);
    }
}

}  // namespace Quarvel::Network::detail
