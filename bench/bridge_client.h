// A plain HTTP client of the loopback bridge, as the page's bridge script speaks to it: the
// launch code is exchanged for the session cookie once, then synchronous requests follow on
// kept-alive connections. One connection carries the callc requests, another the bare requests
// for the page's resources, as a browser keeps a pool.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace Quarvel::Bench {

class BridgeClient {
  public:
    // `launchUrl` is the address the program printed: http://127.0.0.1:PORT/...?code=...
    explicit BridgeClient(const std::string& launchUrl);

    // Redeems the launch code; false (with the reason) when no session cookie came back.
    bool Exchange(std::string& error);
    // POST /__norvale/callc with a JSON body; the HTTP status, the body in `response`.
    long Callc(const std::string& body, std::string& response);
    // GET of a resource of the page.
    long Get(const std::string& path, std::string& response);

  private:
    struct EasyDeleter {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    struct ShareDeleter {
        void operator()(CURLSH* share) const { curl_share_cleanup(share); }
    };
    struct ListDeleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    using Easy = std::unique_ptr<CURL, EasyDeleter>;

    Easy NewHandle();
    long Perform(CURL* handle, std::string& response);

    std::string origin_;
    std::string launchUrl_;
    std::unique_ptr<CURLSH, ShareDeleter> cookies_;
    std::unique_ptr<curl_slist, ListDeleter> callcHeaders_;
    Easy callc_;
    Easy resources_;
};

}  // namespace Quarvel::Bench
