// One HTTP GET on a curl channel, driven by its reader: the caller asks for the request to go
// out, for the response head, and for body bytes, and the transfer advances only as far as
// each ask needs. Body bytes wait in a bounded buffer; while it is full, curl is paused, so a
// body of any size costs the same memory.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "network/curl_channel.h"
#include "network/internet_object.h"
#include "network/response_head.h"

namespace Quarvel::Network::detail {

struct TransferSettings {
    std::string url;
    std::string userAgent;  // no User-Agent header when empty
    std::string proxy;      // "http://host:port", or empty for a direct connection
    std::string proxyUserName;
    std::string proxyPassword;
    bool verifyPeer = true;
    bool verifyHost = true;
    std::vector<std::string> headers;  // extra request header lines
    Timeouts timeouts;
};

// Body bytes between curl and the reader: appended at the back, taken from the front.
class ByteQueue {
  public:
    std::size_t Size() const { return bytes_.size() - head_; }
    void Append(const char* data, std::size_t size);
    std::size_t Take(void* out, std::size_t size);

  private:
    std::vector<char> bytes_;
    std::size_t head_ = 0;
};

class PullTransfer {
  public:
    explicit PullTransfer(CurlChannel& channel) : channel_(channel) {}
    ~PullTransfer();
    PullTransfer(const PullTransfer&) = delete;
    PullTransfer& operator=(const PullTransfer&) = delete;

    // Win32 codes throughout.
    DWORD Start(const TransferSettings& settings);
    // Until the connection (through the proxy, with TLS) is up and the request goes out.
    DWORD WaitRequestSent();
    // Until the head of the final (non-1xx) response arrived.
    DWORD WaitResponseHead();
    const ResponseHead& Head() const { return head_; }
    // Until body bytes are buffered (their count) or the body ended (0).
    DWORD WaitBody(DWORD* available);
    // Takes up to size buffered bytes, waiting for some when none are buffered.
    DWORD Read(void* buffer, DWORD size, DWORD* read);
    // Reads and drops up to limit bytes of the body; true when the body ended cleanly within
    // them, so that the connection can serve the next request.
    bool DiscardBody(std::size_t limit);
    // Takes the transfer off the channel; a connection whose body was not read to the end is
    // closed by curl.
    void Stop();

  private:
    enum class Until { kRequestSent, kResponseHead, kBodyData };

    bool Reached(Until until) const;
    DWORD Drive(Until until);
    void CollectFinished();

    static int OnPrerequest(void* self, char*, char*, int, int);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);

    CurlChannel& channel_;
    curl_slist* headerList_ = nullptr;
    Timeouts timeouts_;
    bool added_ = false;
    bool requestSent_ = false;
    bool paused_ = false;
    bool finished_ = false;
    bool discarding_ = false;
    CURLcode result_ = CURLE_OK;
    std::uint64_t activity_ = 0;
    std::size_t discardBudget_ = 0;
    ResponseHead head_;
    ByteQueue body_;
};

}  // namespace Quarvel::Network::detail
