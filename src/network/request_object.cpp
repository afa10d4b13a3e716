/*
 * Runs a WinHTTP request handle as a state machine: kOpened, then kSent, then kReceived, with
 * kFailed entered on any error in Send or ReceiveResponse. Send borrows a curl channel from the
 * connection, builds a PullTransfer on it and starts the first hop. ReceiveResponse waits for each
 * head; for a redirect with a Location, it resolves the target against the current hop's URL,
 * discards the old body and restarts the same transfer. Proxy, proxy credentials and security
 * flags set on the request override the session's values and are read again at every hop.
 */
#include "network/request_object.h"

#include <curl/curl.h>

#include <charconv>
#include <cstring>

#include "common/text_convert.h"

namespace Quarvel::Network::detail {

namespace {

// WinHTTP's default WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS.
constexpr int kMaxRedirects = 10;
// A redirect body larger than this is not read; its connection is closed instead.
constexpr std::size_t kMaxDiscardedBody = 64 * 1024;
// The only bits SetOption accepts for WINHTTP_OPTION_SECURITY_FLAGS; any other bit is rejected as
// an invalid parameter.
constexpr DWORD kSettableSecurityFlags =
    SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE |
    SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
// All three must be set to turn the chain check off; unknown-CA plus date alone still verify the
// peer.
constexpr DWORD kChainSecurityFlags = SECURITY_FLAG_IGNORE_UNKNOWN_CA |
                                      SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE |
                                      SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;

// Only these statuses are followed; a 300 or 304, or any redirect without Location, goes to the
// caller as the final response.
bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A host with a colon and no bracket is an IPv6 literal and gets brackets: "::1" becomes "[::1]",
// while "example.com" stays as it is.
std::string HostForUrl(const std::string& host) {
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Returns an empty string both when curl lacks the part and when the call fails; curl's copy is
// freed after it is copied out.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return {};
    std::string result(text);
    curl_free(text);
    return result;
}

}  // namespace

// Starts from the connection's time-outs; StartHop hands GetTimeouts to each transfer.
RequestObject::RequestObject(std::shared_ptr<ConnectObject> connect, std::string objectPath,
                             DWORD flags, std::vector<std::string> headers)
    : InternetObject(connect->GetTimeouts()),
      connect_(std::move(connect)),
      objectPath_(std::move(objectPath)),
      flags_(flags),
      headers_(std::move(headers)) {}

// The transfer goes first, so Stop detaches the easy handle before the channel returns to the
// connection for reuse. channel_ is null if Send never took one.
RequestObject::~RequestObject() {
    transfer_.reset();
    if (channel_) connect_->ReturnChannel(std::move(channel_));
}

// A failed proxy parse keeps the previous proxy setting. Proxy credential options emplace the
// override before TextFromOption fills it.
DWORD RequestObject::SetOption(DWORD option, const void* buffer, DWORD length) {
    switch (option) {
        case WINHTTP_OPTION_SECURITY_FLAGS: {
            if (buffer == nullptr || length != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
            DWORD value;
            std::memcpy(&value, buffer, sizeof(value));
            if ((value & ~kSettableSecurityFlags) != 0) return ERROR_INVALID_PARAMETER;
            securityFlags_ = value;
            return ERROR_SUCCESS;
        }
        case WINHTTP_OPTION_PROXY: {
            ProxySetting setting;
            const DWORD error = ProxySettingFromOption(buffer, length, &setting);
            if (error == ERROR_SUCCESS) proxy_ = std::move(setting);
            return error;
        }
        case WINHTTP_OPTION_PROXY_USERNAME:
            return TextFromOption(buffer, length, &proxyUserName_.emplace());
        case WINHTTP_OPTION_PROXY_PASSWORD:
            return TextFromOption(buffer, length, &proxyPassword_.emplace());
        default:
            return InternetObject::SetOption(option, buffer, length);
    }
}

// A null buffer or a short length reports the needed size with ERROR_INSUFFICIENT_BUFFER, the
// usual WinHTTP size probe.
DWORD RequestObject::QueryOption(DWORD option, void* buffer, DWORD* length) {
    if (option != WINHTTP_OPTION_SECURITY_FLAGS) {
        return InternetObject::QueryOption(option, buffer, length);
    }
    if (length == nullptr) return ERROR_INVALID_PARAMETER;
    if (buffer == nullptr || *length < sizeof(DWORD)) {
        *length = sizeof(DWORD);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(buffer, &securityFlags_, sizeof(DWORD));
    *length = sizeof(DWORD);
    return ERROR_SUCCESS;
}

RequestObject::Hop RequestObject::FirstHop() const {
    Hop hop;
    hop.secure = (flags_ & WINHTTP_FLAG_SECURE) != 0;
    hop.host = Utf16ToUtf8(connect_->Host());
    hop.port = connect_->Port() != INTERNET_DEFAULT_PORT
                   ? connect_->Port()
                   : (hop.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    hop.url = std::string(hop.secure ? "https://" : "http://") + HostForUrl(hop.host) + ":" +
              std::to_string(hop.port) + objectPath_;
    return hop;
}

// Settings are rebuilt for every hop, so the proxy is chosen for that hop's scheme, host and port.
// hop_ is recorded before Start, so a redirect always resolves against the hop that produced it.
DWORD RequestObject::StartHop(const Hop& hop) {
    const SessionObject& session = connect_->Session();
    TransferSettings settings;
    settings.url = hop.url;
    settings.userAgent = session.UserAgent();
    settings.proxy = CurlProxyFor(proxy_.value_or(session.Proxy()), hop.secure, hop.host, hop.port);
    settings.proxyUserName = Utf16ToUtf8(proxyUserName_.value_or(session.ProxyUserName()));
    settings.proxyPassword = Utf16ToUtf8(proxyPassword_.value_or(session.ProxyPassword()));
    settings.verifyHost = (securityFlags_ & SECURITY_FLAG_IGNORE_CERT_CN_INVALID) == 0;
    settings.verifyPeer = (securityFlags_ & kChainSecurityFlags) != kChainSecurityFlags;
    settings.headers = headers_;
    settings.timeouts = GetTimeouts();
    channel_->UseTlsCache(session.TlsCache());
    hop_ = hop;
    return transfer_->Start(settings);
}

// Every later call then fails with an incorrect handle state. The channel is kept until
// destruction.
DWORD RequestObject::Fail(DWORD error) {
    state_ = State::kFailed;
    if (transfer_) transfer_->Stop();
    return error;
}

// Allowed once, from kOpened. Extra headers join the stored ones, so every redirect hop sends them
// too. Success means only that the request went out, not that any response came.
DWORD RequestObject::Send(std::vector<std::string> extraHeaders) {
    if (state_ != State::kOpened) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
    headers_.insert(headers_.end(), extraHeaders.begin(), extraHeaders.end());
    channel_ = connect_->TakeChannel();
    if (!channel_) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    transfer_ = std::make_unique<PullTransfer>(*channel_);
    DWORD error = StartHop(FirstHop());
    if (error == ERROR_SUCCESS) error = transfer_->WaitRequestSent();
    if (error != ERROR_SUCCESS) return Fail(error);
    state_ = State::kSent;
    return ERROR_SUCCESS;
}

DWORD RequestObject::ReceiveResponse() {
    if (state_ != State::kSent) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
    for (;;) {
        const DWORD error = transfer_->WaitResponseHead();
        if (error != ERROR_SUCCESS) return Fail(error);
        const ResponseHead& head = transfer_->Head();
        // Only the first Location field counts.
        const std::string* location = head.Find("Location", 0);
        if (!IsRedirect(head.Status()) || location == nullptr) break;

        // Ten redirects are followed; the eleventh fails the request.
        if (++redirects_ > kMaxRedirects) return Fail(ERROR_WINHTTP_REDIRECT_FAILED);
        std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
        if (!url || curl_url_set(url.get(), CURLUPART_URL, hop_.url.c_str(), 0) != CURLUE_OK ||
            curl_url_set(url.get(), CURLUPART_URL, location->c_str(), 0) != CURLUE_OK) {
            return Fail(ERROR_WINHTTP_REDIRECT_FAILED);
        }
        Hop next;
        // Any scheme but http or https fails, and so does a step from HTTPS down to HTTP.
        const std::string scheme = AsciiLower(UrlPart(url.get(), CURLUPART_SCHEME));
        next.secure = scheme == "https";
        // WinHTTP's default redirect policy: never from HTTPS down to HTTP.
        if ((!next.secure && scheme != "http") || (hop_.secure && !next.secure)) {
            return Fail(ERROR_WINHTTP_REDIRECT_FAILED);
        }
        next.url = UrlPart(url.get(), CURLUPART_URL);
        next.host = UrlPart(url.get(), CURLUPART_HOST);
        // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none; if parsing fails,
        // next.port stays 0.
        const std::string port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
        std::from_chars(port.data(), port.data() + port.size(), next.port);
        // curl returns IPv6 hosts in brackets; stripping them gives the unbracketed form FirstHop
        // uses for proxy rules.
        if (!next.host.empty() && next.host.front() == '[') {
            next.host = next.host.substr(1, next.host.size() - 2);
        }
        // The result is ignored: a body that could not be discarded only means the next Start's
        // Stop leaves that connection for curl to close.
        transfer_->DiscardBody(kMaxDiscardedBody);
        const DWORD started = StartHop(next);
        if (started != ERROR_SUCCESS) return Fail(started);
    }
    state_ = State::kReceived;
    return ERROR_SUCCESS;
}

// The head is that of the last hop's final response.
DWORD RequestObject::QueryHeaders(DWORD infoLevel, LPCWSTR name, void* buffer, DWORD* bufferLength,
                                  DWORD* index) const {
    if (state_ != State::kReceived) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
    return transfer_->Head().Query(infoLevel, name, buffer, bufferLength, index);
}

DWORD RequestObject::QueryDataAvailable(DWORD* available) {
    if (state_ != State::kReceived) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
    return transfer_->WaitBody(available);
}

DWORD RequestObject::ReadData(void* buffer, DWORD size, DWORD* read) {
    if (state_ != State::kReceived) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
    return transfer_->Read(buffer, size, read);
}

}  // namespace Quarvel::Network::detail
