// The object behind a WinHTTP request handle: one GET on a connection, from sending through
// redirects to the body. Certificate checks follow the request's security flags: the host name
// check is dropped with SECURITY_FLAG_IGNORE_CERT_CN_INVALID, the chain check only when the
// unknown-CA, wrong-usage and date flags are all set (curl cannot drop one of them alone).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network/connect_object.h"
#include "network/curl_channel.h"
#include "network/internet_object.h"
#include "network/proxy_rules.h"
#include "network/pull_transfer.h"

namespace Quarvel::Network::detail {

class RequestObject : public InternetObject {
  public:
    // objectPath: the request target, already escaped ("/dir/file?query").
    RequestObject(std::shared_ptr<ConnectObject> connect, std::string objectPath, DWORD flags,
                  std::vector<std::string> headers);
    ~RequestObject() override;

    DWORD SetOption(DWORD option, const void* buffer, DWORD length) override;
    DWORD QueryOption(DWORD option, void* buffer, DWORD* length) override;

    // Win32 codes.
    DWORD Send(std::vector<std::string> extraHeaders);
    DWORD ReceiveResponse();
    DWORD QueryHeaders(DWORD infoLevel, LPCWSTR name, void* buffer, DWORD* bufferLength,
                       DWORD* index) const;
    DWORD QueryDataAvailable(DWORD* available);
    DWORD ReadData(void* buffer, DWORD size, DWORD* read);

  private:
    enum class State { kOpened, kSent, kReceived, kFailed };
    struct Hop {
        std::string url;
        bool secure = false;
        std::string host;
        std::uint16_t port = 0;
    };

    Hop FirstHop() const;
    DWORD StartHop(const Hop& hop);
    DWORD Fail(DWORD error);

    const std::shared_ptr<ConnectObject> connect_;
    const std::string objectPath_;
    const DWORD flags_;
    std::vector<std::string> headers_;
    DWORD securityFlags_ = 0;
    std::optional<ProxySetting> proxy_;
    std::optional<std::u16string> proxyUserName_;
    std::optional<std::u16string> proxyPassword_;
    State state_ = State::kOpened;
    Hop hop_;
    int redirects_ = 0;
    std::unique_ptr<CurlChannel> channel_;
    std::unique_ptr<PullTransfer> transfer_;  // uses channel_, so it is declared after it
};

}  // namespace Quarvel::Network::detail
