/*
 * Drives a libcurl client against the program's loopback server using two easy handles that share
 * one cookie store through a curl share object. The session cookie set while fetching the launch
 * URL therefore goes out with both later callc POSTs and resource GETs. Exchange must run first.
 * The constructor fixes the callc handle's URL and headers once, so Callc only swaps the body,
 * while Get retargets the resources handle on each call. Perform runs every request and reports
 * the HTTP status, or 0 on a transport failure.
 */
#include "bridge_client.h"

namespace Quarvel::Bench {

namespace {

// Write callback: appends each chunk to the string set as CURLOPT_WRITEDATA. It returns the full
// byte count, because a shorter count makes libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// The scheme, host and port of a URL: everything before the third "/".
std::string OriginOf(const std::string& url) {
    const auto slash = url.find('/', url.find("//") + 2);
    return url.substr(0, slash);
}

}  // namespace

BridgeClient::BridgeClient(const std::string& launchUrl)
    : origin_(OriginOf(launchUrl)), launchUrl_(launchUrl), cookies_(curl_share_init()) {
    curl_share_setopt(cookies_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    // A same-origin POST from the page carries the page's origin.
    const std::string originHeader = "Origin: " + origin_;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, originHeader.c_str());
    // libcurl reads the list at each perform, so the member keeps it alive as long as the handle.
    callcHeaders_.reset(headers);
    callc_ = NewHandle();
    resources_ = NewHandle();
    curl_easy_setopt(callc_.get(), CURLOPT_URL, (origin_ + "/__norvale/callc").c_str());
    curl_easy_setopt(callc_.get(), CURLOPT_HTTPHEADER, callcHeaders_.get());
}

BridgeClient::Easy BridgeClient::NewHandle() {
    Easy handle(curl_easy_init());
    curl_easy_setopt(handle.get(), CURLOPT_SHARE, cookies_.get());
    // An empty file name switches the cookie engine on without reading a file.
    curl_easy_setopt(handle.get(), CURLOPT_COOKIEFILE, "");
    // "*" bypasses any proxy from the environment for every host.
    curl_easy_setopt(handle.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle.get(), CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, Collect);
    return handle;
}

long BridgeClient::Perform(CURL* handle, std::string& response) {
    response.clear();
    // Retargeted on every call because each caller passes its own response string.
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response);
    if (curl_easy_perform(handle) != CURLE_OK) return 0;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

bool BridgeClient::Exchange(std::string& error) {
    std::string body;
    curl_easy_setopt(resources_.get(), CURLOPT_URL, launchUrl_.c_str());
    const long status = Perform(resources_.get(), body);
    curl_slist* cookies = nullptr;
    curl_easy_getinfo(resources_.get(), CURLINFO_COOKIELIST, &cookies);
    const bool haveCookie = cookies != nullptr;
    curl_slist_free_all(cookies);
    // Success needs both the 303 redirect and at least one cookie in the shared store.
    if (status != 303 || !haveCookie) {
        error = "launch code exchange gave HTTP " + std::to_string(status) +
                (haveCookie ? "" : " and no session cookie");
        return false;
    }
    return true;
}

long BridgeClient::Callc(const std::string& body, std::string& response) {
    // An explicit size keeps libcurl from using strlen on the body. POSTFIELDS does not copy, so
    // `body` must stay alive until Perform returns.
    curl_easy_setopt(callc_.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(callc_.get(), CURLOPT_POSTFIELDS, body.c_str());
    return Perform(callc_.get(), response);
}

long BridgeClient::Get(const std::string& path, std::string& response) {
    curl_easy_setopt(resources_.get(), CURLOPT_URL, (origin_ + path).c_str());
    return Perform(resources_.get(), response);
}

}  // namespace Quarvel::Bench
