/*
 * Drives one curl easy handle on its channel's multi handle in steps, so that the request goes
 * out, the head arrives and body bytes come in only as far as each Wait or Read call asks. Start
 * resets all per-transfer state, builds the header list and options, and adds the handle. Drive
 * then loops over curl_multi_perform, CollectFinished and curl_multi_poll until Reached holds or
 * curl reports the end. The three static callbacks get this object as their user pointer and
 * update requestSent_, head_, body_ and the activity_ counter that Drive uses to time server
 * silence. Stop must run before the header list is freed or the channel is reused, and the
 * destructor calls it.
 */
#include "network/pull_transfer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "network/curl_error.h"

namespace Quarvel::Network::detail {

namespace {

// curl is paused once this much body waits unread; what one socket read brings may go over.
constexpr std::size_t kBufferHighWater = 512 * 1024;
// Passed as CURLOPT_BUFFERSIZE in Start; together with kBufferHighWater it bounds how far body_
// can grow.
constexpr long kCurlReadBuffer = 128 * 1024;
// Caps each curl_multi_poll wait, so Drive re-checks its state at least once a second even with no
// receive time-out.
constexpr int kMaxPollMs = 1000;

// A zero or negative time-out means no limit, given to curl as LONG_MAX ms; 60000 stays 60000, and
// 0 becomes LONG_MAX.
long CurlTimeoutMs(std::int32_t ms) {
    return ms > 0 ? ms : LONG_MAX;
}

}  // namespace

// Reuses storage before growing it. When every byte was taken, the vector is emptied. When some
// were taken and the new bytes would not fit the capacity, the taken prefix is erased first.
// Example: capacity 1000, size 900, head_ 600, appending 200 gives 1100 > 1000, so 600 bytes go
// and 300 + 200 remain.
void ByteQueue::Append(const char* data, std::size_t size) {
    if (head_ == bytes_.size()) {
        bytes_.clear();
        head_ = 0;
    } else if (head_ > 0 && bytes_.size() + size > bytes_.capacity()) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    bytes_.insert(bytes_.end(), data, data + size);
}

// Copies from the front and only advances head_; the bytes stay in the vector until Append
// reclaims them. Returns 0 without touching out when size is 0 or nothing is buffered.
std::size_t ByteQueue::Take(void* out, std::size_t size) {
    const std::size_t count = std::min(size, Size());
    if (count == 0) return 0;
    std::memcpy(out, bytes_.data() + head_, count);
    head_ += count;
    return count;
}

// The channel is held by reference and outlives this object, so its easy handle must not stay in
// the multi handle or point at a freed header list.
PullTransfer::~PullTransfer() {
    Stop();
}

// Stop comes first, so a restart on the same channel (a redirect hop) detaches the previous run
// and frees its headers before flags, head and body are reset. Nothing is sent until a Wait or
// Read drives the handle.
DWORD PullTransfer::Start(const TransferSettings& settings) {
    Stop();
    requestSent_ = paused_ = finished_ = discarding_ = false;
    result_ = CURLE_OK;
    head_.Clear();
    body_ = ByteQueue();
    timeouts_ = settings.timeouts;

    // An empty "Accept:" line removes curl's default Accept header. A null list after any append
    // is reported as out of memory, and later appends are skipped.
    headerList_ = curl_slist_append(nullptr, "Accept:");
    for (const std::string& line : settings.headers) {
        if (headerList_ != nullptr) headerList_ = curl_slist_append(headerList_, line.c_str());
    }
    if (headerList_ == nullptr) return ERROR_NOT_ENOUGH_MEMORY;

    CURL* easy = channel_.Easy();
    curl_easy_setopt(easy, CURLOPT_URL, settings.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_USERAGENT,
                     settings.userAgent.empty() ? nullptr : settings.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList_);
    // The caller has already chosen the proxy, so an empty string means a direct connection. An
    // empty NOPROXY keeps curl from applying no_proxy rules from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, settings.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME,
                     settings.proxyUserName.empty() ? nullptr : settings.proxyUserName.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD,
                     settings.proxyPassword.empty() ? nullptr : settings.proxyPassword.c_str());
    // The proxy's CONNECT response is kept out of OnHeader, so head_ sees only the server's
    // response.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, settings.verifyPeer ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, settings.verifyHost ? 2L : 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, CurlTimeoutMs(timeouts_.connect));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kCurlReadBuffer);
    // curl calls this once the connection, including any proxy tunnel and TLS, is ready and the
    // request is about to go out.
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &PullTransfer::OnPrerequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &PullTransfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &PullTransfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);

    // Only an added handle makes progress in Drive; added_ tells Stop to remove it.
    if (curl_multi_add_handle(channel_.Multi(), easy) != CURLM_OK) {
        return ERROR_WINHTTP_INTERNAL_ERROR;
    }
    added_ = true;
    return ERROR_SUCCESS;
}

// The handle leaves the multi handle before CURLOPT_HTTPHEADER is cleared and the list freed, so
// curl never holds a pointer to the freed list. A second call does nothing.
void PullTransfer::Stop() {
    if (added_) {
        curl_multi_remove_handle(channel_.Multi(), channel_.Easy());
        added_ = false;
    }
    if (headerList_ != nullptr) {
        curl_easy_setopt(channel_.Easy(), CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headerList_);
        headerList_ = nullptr;
    }
}

DWORD PullTransfer::WaitRequestSent() {
    return Drive(Until::kRequestSent);
}

DWORD PullTransfer::WaitResponseHead() {
    return Drive(Until::kResponseHead);
}

// available is the buffered count, capped at 0xFFFFFFFF to fit a DWORD. It is 0 on any error, and
// 0 with success means the body ended, since Drive succeeds on a clean finish with nothing
// buffered.
DWORD PullTransfer::WaitBody(DWORD* available) {
    const DWORD error = Drive(Until::kBodyData);
    *available = error == ERROR_SUCCESS
                     ? static_cast<DWORD>(std::min<std::size_t>(body_.Size(), 0xFFFFFFFFu))
                     : 0;
    return error;
}

// A zero-size read returns at once without driving curl. Otherwise it hands over only what is
// buffered once Drive found some, so it may return fewer than size bytes; 0 with success means the
// body ended.
DWORD PullTransfer::Read(void* buffer, DWORD size, DWORD* read) {
    *read = 0;
    if (size == 0) return ERROR_SUCCESS;
    const DWORD error = Drive(Until::kBodyData);
    if (error != ERROR_SUCCESS) return error;
    *read = static_cast<DWORD>(body_.Take(buffer, size));
    return ERROR_SUCCESS;
}

// Drops the buffered bytes, charging them to limit, and OnBody then swallows the rest within the
// remaining budget. Example: limit 65536 with 10000 buffered leaves a budget of 55536. A larger
// remainder makes OnBody fail the transfer, WaitBody then returns an error, and the result is
// false. discarding_ stays set until the next Start.
bool PullTransfer::DiscardBody(std::size_t limit) {
    discarding_ = true;
    const std::size_t buffered = body_.Size();
    body_ = ByteQueue();
    if (buffered > limit) return false;
    discardBudget_ = limit - buffered;
    DWORD available = 0;
    return WaitBody(&available) == ERROR_SUCCESS && finished_;
}

// kBodyData is met by any buffered byte; while discarding, body_ stays empty, so Drive runs until
// curl reports the end.
bool PullTransfer::Reached(Until until) const {
    switch (until) {
        case Until::kRequestSent:
            return requestSent_;
        case Until::kResponseHead:
            return head_.Complete();
        case Until::kBodyData:
            return body_.Size() > 0;
    }
    return false;
}

// Fails at once when the handle is not on the multi handle, unless the transfer already finished,
// in which case the loop reports its outcome.
DWORD PullTransfer::Drive(Until until) {
    using Clock = std::chrono::steady_clock;
    if (!added_ && !finished_) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
    auto lastActivity = Clock::now();
    std::uint64_t seen = activity_;
    for (;;) {
        if (Reached(until)) return ERROR_SUCCESS;
        if (finished_) {
            if (result_ != CURLE_OK) return WinHttpErrorFromCurl(result_);
            // A clean end: the body is over, or the head never came.
            return until == Until::kBodyData ? ERROR_SUCCESS
                                             : ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
        }
        // Only a body request resumes a paused transfer, and Reached has just found body_ empty,
        // so there is room. curl may deliver held data inside curl_easy_pause, so the loop
        // re-checks before performing.
        if (paused_ && until == Until::kBodyData) {
            paused_ = false;
            curl_easy_pause(channel_.Easy(), CURLPAUSE_CONT);
            continue;
        }
        int running = 0;
        if (curl_multi_perform(channel_.Multi(), &running) != CURLM_OK) {
            return ERROR_WINHTTP_INTERNAL_ERROR;
        }
        CollectFinished();
        // Returns to the top so that a reached goal or a finished transfer is reported before any
        // waiting.
        if (Reached(until) || finished_) continue;

        // Once the request is out, the receive time-out bounds every silence of the server;
        // before that, curl's connect time-out bounds the connection phase.
        const auto now = Clock::now();
        // lastActivity moves only when a callback ran since the last pass. Example: with a receive
        // time-out of 30000 and 29000 ms of silence, the poll waits at most 1000 ms; at 31000 ms
        // the call fails with ERROR_WINHTTP_TIMEOUT.
        if (activity_ != seen) {
            seen = activity_;
            lastActivity = now;
        }
        int waitMs = kMaxPollMs;
        if (requestSent_ && timeouts_.receive > 0) {
            const auto silent =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - lastActivity).count();
            if (silent >= timeouts_.receive) return ERROR_WINHTTP_TIMEOUT;
            waitMs = static_cast<int>(std::min<long long>(waitMs, timeouts_.receive - silent));
        }
        // Wakes early on socket activity or curl's own timers; the result is not checked, and the
        // next perform shows what happened.
        curl_multi_poll(channel_.Multi(), nullptr, 0, waitMs, nullptr);
    }
}

// Drains every queued message but keeps only the done message of this channel's handle; result_
// holds curl's code for Drive to map into a Win32 error.
void PullTransfer::CollectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(channel_.Multi(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == channel_.Easy()) {
            finished_ = true;
            result_ = message->data.result;
        }
    }
}

// Counting this as activity starts the receive silence clock at the moment the request goes out.
int PullTransfer::OnPrerequest(void* self, char*, char*, int, int) {
    auto* transfer = static_cast<PullTransfer*>(self);
    transfer->requestSent_ = true;
    ++transfer->activity_;
    return CURL_PREREQFUNC_OK;
}

// Gets every header line of every response, 1xx included; head_ restarts on each status line.
// Returning the full count accepts the line.
std::size_t PullTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<PullTransfer*>(self);
    const std::size_t bytes = size * count;
    transfer->head_.AddLine(std::string_view(data, bytes));
    ++transfer->activity_;
    return bytes;
}

// While discarding, chunks are only counted against the budget, and going over it returns
// CURL_WRITEFUNC_ERROR, which ends the transfer. Otherwise the high-water check comes before the
// append, so body_ can exceed it by one chunk. A paused chunk is kept by curl and offered again
// after CURLPAUSE_CONT.
std::size_t PullTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<PullTransfer*>(self);
    const std::size_t bytes = size * count;
    if (transfer->discarding_) {
        if (bytes > transfer->discardBudget_) return CURL_WRITEFUNC_ERROR;
        transfer->discardBudget_ -= bytes;
        ++transfer->activity_;
        return bytes;
    }
    if (transfer->body_.Size() >= kBufferHighWater) {
        transfer->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    transfer->body_.Append(data, bytes);
    ++transfer->activity_;
    return bytes;
}

}  // namespace Quarvel::Network::detail
