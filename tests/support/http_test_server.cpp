#include "http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "self_signed_certificate.h"
#include "server_stream.h"

namespace Quarvel::TestSupport {

namespace {

// A head that grows to this many bytes without a blank line ends the connection instead of being
// read further.
constexpr std::size_t kMaxRequestHead = 64 * 1024;
// Caps the requests served on one keep-alive connection.
constexpr std::size_t kMaxRequestsPerConnection = 10000;
// After this many accepted connections the acceptor stops accepting.
constexpr std::size_t kMaxConnections = 4096;
// Passed to each read of a request head.
constexpr std::chrono::milliseconds kIdleTimeout{30000};
// Pattern bodies repeat with this period, so byte i equals byte i + 251.
constexpr std::uint64_t kPatternPeriod = 251;
// Largest slice a pattern body yields at once, and the default piece size when a reply sets none.
constexpr std::size_t kSendSlice = 1 << 20;

// Compares after lowercasing each byte; strings of different length are never equal, because the
// four-iterator std::equal also checks length.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Codes not listed get the generic phrase "Status", so any status code can still be sent.
const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// One period-aligned run of pattern bytes long enough for any slice the server sends.
const std::string& PatternBlock() {
    // Starting at offset 0 makes block[i] == PatternByte(i). The extra period of bytes lets Slice
    // start anywhere up to offset 250 and still take a full kSendSlice.
    static const std::string block = PatternBytes(0, kSendSlice + kPatternPeriod);
    return block;
}

// The body of a reply, produced piece by piece without holding a pattern body in memory.
class BodySource {
  public:
    // Keeps a reference, so the reply must outlive this object; SendReply holds both in the same
    // scope.
    explicit BodySource(const HttpReply& reply) : reply_(reply) {}
    std::uint64_t Size() const {
        // A non-zero patternSize wins over any literal body.
        return reply_.patternSize != 0 ? reply_.patternSize : reply_.body.size();
    }
    std::string_view Slice(std::uint64_t offset, std::size_t count) const {
        // A literal body is returned from offset onward, limited by count.
        if (reply_.patternSize == 0) return std::string_view(reply_.body).substr(offset, count);
        count = std::min(count, kSendSlice);
        // PatternByte depends only on offset mod 251, so a run starting at offset equals the block
        // from offset % 251; for example, offset 300 starts at block[49]. Count is capped first,
        // so callers must loop until they have all they asked for.
        return std::string_view(PatternBlock()).substr(offset % kPatternPeriod, count);
    }

  private:
    const HttpReply& reply_;
};

// Splits the request line at its first and last space, so a line with fewer than two spaces is
// rejected; "GET /a HTTP/1.1" gives method GET, target /a and version HTTP/1.1.
std::optional<RecordedRequest> ParseRequestHead(std::string_view head) {
    RecordedRequest request;
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view first = head.substr(0, lineEnd);
    const std::size_t sp1 = first.find(' ');
    const std::size_t sp2 = first.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return std::nullopt;
    request.method = std::string(first.substr(0, sp1));
    request.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
    request.version = std::string(first.substr(sp2 + 1));
    // The head arrives without its closing blank line, so the last header line has no CRLF after
    // it: find returns npos, substr takes the rest, and the loop ends.
    while (lineEnd != std::string_view::npos && lineEnd + 2 < head.size()) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line = head.substr(start, lineEnd - start);
        const std::size_t colon = line.find(':');
        // Lines without a colon are skipped instead of failing the request.
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return request;
}

std::string PathOf(const std::string& target) {
    std::string_view path = target;
    if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos) {
        const std::size_t slash = path.find('/', scheme + 3);
        path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
    }
    return std::string(path.substr(0, path.find_first_of("?#")));
}

}  // namespace

char PatternByte(std::uint64_t offset) {
    // Maps each offset to one of 75 characters starting at '0'; for example, offset 300 gives 300
    // % 251 = 49, so '0' + 49, which is 'a'.
    return static_cast<char>('0' + static_cast<int>(offset % kPatternPeriod % 75));
}

std::string PatternBytes(std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = PatternByte(offset + i);
    return bytes;
}

HttpReply HttpReply::Text(std::string body, int status) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

HttpReply HttpReply::Status(int status) {
    // The body is the reason phrase plus a newline; 404 gives "Not Found\n".
    return Text(std::string(ReasonPhrase(status)) + "\n", status);
}

HttpReply HttpReply::Redirect(int status, std::string location) {
    HttpReply reply = Status(status);
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

// Leaves body empty and stores only the size; the bytes are made while sending.
HttpReply HttpReply::Pattern(std::uint64_t size) {
    HttpReply reply;
    reply.patternSize = size;
    return reply;
}

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // Returns the first match, in the order the headers arrived.
        if (EqualsNoCase(key, name)) return value;
    }
    return std::nullopt;
}

// Shared by the test thread, the acceptor and every worker. The fields above the mutex are set
// before the acceptor starts or are atomic; the containers below it are guarded by it.
struct HttpTestServer::State {
    Scheme scheme = Scheme::kHttp;
    int listenFd = -1;
    int stopFd = -1;
    std::uint16_t port = 0;
    SelfSignedServerContext tls;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> connections{0};

    mutable std::mutex mutex;
    std::map<std::string, HttpReply> routes;
    std::vector<RecordedRequest> requests;
    std::set<int> openFds;
    std::vector<std::thread> workers;
    std::thread acceptor;

    void AcceptLoop();
    void ServeConnection(int fd, std::size_t number);
    // False when the connection must be closed afterwards.
    bool SendReply(ServerStream& stream, const RecordedRequest& request);
    std::optional<HttpReply> RouteFor(const std::string& target) const;
};

HttpTestServer::HttpTestServer(Scheme scheme) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.scheme = scheme;
    // The TLS context is made only for HTTPS; ServeConnection passes a null context for HTTP.
    if (scheme == Scheme::kHttps) s.tls = MakeSelfSignedServerContext();
    s.listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    s.stopFd = eventfd(0, EFD_CLOEXEC);
    if (s.listenFd < 0 || s.stopFd < 0) throw std::runtime_error("test server: socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back into address.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(s.listenFd, 64) != 0 ||
        getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(s.listenFd);
        close(s.stopFd);
        throw std::runtime_error("test server: listen");
    }
    s.port = ntohs(address.sin_port);
    // Captures State by reference; its address is stable because it lives behind state_, and the
    // destructor joins this thread before state_ is destroyed.
    s.acceptor = std::thread([&s] { s.AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    State& s = *state_;
    // Order matters: the acceptor is woken and joined first, so no new worker or fd is added while
    // the rest are cut and joined.
    s.stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t signalled = write(s.stopFd, &one, sizeof(one));
    s.acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(s.mutex);
        // Shutting the sockets down makes blocked reads and writes in workers return, so the
        // workers can finish.
        for (int fd : s.openFds) shutdown(fd, SHUT_RDWR);
        // Workers are joined outside the lock, because each one takes the mutex as it ends and
        // would otherwise deadlock.
        workers.swap(s.workers);
    }
    for (std::thread& worker : workers) worker.join();
    // The listening socket and the eventfd are closed last, after every thread that uses them has
    // ended.
    close(s.listenFd);
    close(s.stopFd);
}

void HttpTestServer::State::AcceptLoop() {
    // The eventfd becomes readable only when the destructor writes to it.
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    while (!stopping && connections < kMaxConnections) {
        const int n = poll(fds, 2, -1);
        // A signal that interrupts poll causes a retry; any other poll error, or the stop signal,
        // ends accepting.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (fds[1].revents & POLLIN)) return;
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped and polling resumes.
        if (fd < 0) continue;
        const int on = 1;
        // Disabling Nagle sends small writes, such as a head or a chunk-size line, without delay.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        // Pre-increment makes connection numbers 1-based.
        const std::size_t number = ++connections;
        std::lock_guard lock(mutex);
        // The fd is recorded before its worker starts, so the worker's erase on exit always finds
        // it and the destructor can shut it down.
        openFds.insert(fd);
        workers.emplace_back([this, fd, number] { ServeConnection(fd, number); });
    }
}

void HttpTestServer::State::ServeConnection(int fd, std::size_t number) {
    // OpenSSL writes with write(2): a client that went away must fail the write with EPIPE
    // rather than end the test process with SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    ServerStream stream(fd, scheme == Scheme::kHttps ? tls.context.get() : nullptr, stopFd);
    std::string pending;
    char buffer[16 * 1024];
    // Serves requests while the stream is usable, up to the per-connection cap.
    for (std::size_t served = 0; stream.Ready() && served < kMaxRequestsPerConnection; ++served) {
        std::size_t headEnd;
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            // Bytes past a head stay in pending for the next request, so pipelined requests are
            // served in order. Once pending reaches kMaxRequestHead without a blank line, got is
            // forced to 0 and the connection ends.
            const std::size_t got = pending.size() < kMaxRequestHead
                                        ? stream.Read(buffer, sizeof(buffer), kIdleTimeout)
                                        : 0;
            if (got == 0) break;
            pending.append(buffer, got);
        }
        // A timeout, a close or an oversize head ends the connection without a reply.
        if (headEnd == std::string::npos) break;
        std::optional<RecordedRequest> request = ParseRequestHead(pending.substr(0, headEnd));
        // Drops the head and its four-byte terminator.
        pending.erase(0, headEnd + 4);
        if (!request) break;
        request->connection = number;
        request->tlsResumed = stream.TlsResumed();
        {
            std::lock_guard lock(mutex);
            // The request is recorded before the reply, so a test sees it even when the reply
            // fails or is cut.
            requests.push_back(*request);
        }
        if (!SendReply(stream, *request)) break;
    }
    std::lock_guard lock(mutex);
    // Removed so that the destructor no longer shuts down this descriptor.
    openFds.erase(fd);
}

std::optional<HttpReply> HttpTestServer::State::RouteFor(const std::string& target) const {
    std::lock_guard lock(mutex);
    // Returns a copy taken under the lock, so Serve can replace the route while a reply is being
    // sent.
    const auto found = routes.find(PathOf(target));
    if (found == routes.end()) return std::nullopt;
    return found->second;
}

bool HttpTestServer::State::SendReply(ServerStream& stream, const RecordedRequest& request) {
    // Unregistered paths get 404.
    const HttpReply reply = RouteFor(request.target).value_or(HttpReply::Status(404));
    // A false Pause ends the connection before anything is sent.
    if (!stream.Pause(reply.delayHeaders)) return false;

    const BodySource body(reply);
    const std::uint64_t size = body.Size();
    // cutAfter limits the bytes sent: a 20-byte body with cutAfter 5 sends 5, and a cutAfter
    // beyond the size sends the whole body.
    const std::uint64_t toSend = std::min(size, reply.cutAfter.value_or(size));
    const std::optional<std::string> clientConnection = request.Header("Connection");
    // The connection is kept only when the client can find the body's end and did not ask to
    // close. Stating 10 for a 20-byte body keeps it, with the surplus still written. Stating 30
    // does not keep it, since the client would wait for 10 more bytes.
    bool keepAlive = !reply.closeConnection && !reply.cutAfter &&
                     reply.framing != BodyFraming::kCloseDelimited &&
                     reply.statedLength.value_or(size) <= size &&
                     !(clientConnection && EqualsNoCase(*clientConnection, "close"));

    std::string head =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
    // A close-delimited body gets neither length header; the Connection: close below marks its
    // end.
    if (reply.framing == BodyFraming::kContentLength) {
        head += "Content-Length: " + std::to_string(reply.statedLength.value_or(size)) + "\r\n";
    } else if (reply.framing == BodyFraming::kChunked) {
        head += "Transfer-Encoding: chunked\r\n";
    }
    if (!keepAlive) head += "Connection: close\r\n";
    // Extra headers follow the framing ones unchecked, so a test can add duplicate or conflicting
    // headers.
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";

    const bool chunked = reply.framing == BodyFraming::kChunked;
    // Without pieceSize the body goes out in kSendSlice pieces; the piece size decides where
    // pauses fall and how large chunks are.
    const std::size_t piece = reply.pieceSize != 0 ? reply.pieceSize : kSendSlice;
    // A small body goes out in the same write as the head, so that the client gets both in
    // one read (that is how a surplus beyond the stated length arrives in practice).
    if (!chunked && reply.pieceSize == 0 && toSend <= 64 * 1024 && reply.patternSize == 0) {
        return stream.Write(head + std::string(body.Slice(0, toSend))) && keepAlive;
    }
    if (!stream.Write(head)) return false;
    std::uint64_t sent = 0;
    while (sent < toSend) {
        // Pauses before every piece but the first; a failed pause closes the connection.
        if (sent != 0 && !stream.Pause(reply.pause)) return false;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece, toSend - sent));
        // A pattern slice holds at most kSendSlice bytes, so one piece may take several writes.
        for (std::size_t done = 0; done < want;) {
            const std::string_view slice = body.Slice(sent + done, want - done);
            if (chunked && done == 0) {
                char size_line[32];
                // Chunk sizes are in hex: a 4096-byte piece writes "1000\r\n".
                snprintf(size_line, sizeof(size_line), "%zx\r\n", want);
                if (!stream.Write(size_line)) return false;
            }
            if (!stream.Write(slice)) return false;
            done += slice.size();
        }
        if (chunked && !stream.Write("\r\n")) return false;
        sent += want;
    }
    // A cut body is never finished: the missing bytes or the missing terminating chunk, followed
    // by the close, mark the truncation.
    if (reply.cutAfter) return false;
    // The zero-size chunk with an empty trailer ends a chunked body.
    if (chunked && !stream.Write("0\r\n\r\n")) return false;
    return keepAlive;
}

void HttpTestServer::Serve(std::string path, HttpReply reply) {
    std::lock_guard lock(state_->mutex);
    // Replaces any earlier reply for the same path.
    state_->routes[std::move(path)] = std::move(reply);
}

std::uint16_t HttpTestServer::Port() const {
    return state_->port;
}

std::string HttpTestServer::Origin() const {
    return std::string(state_->scheme == Scheme::kHttps ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(state_->port);
}

std::string HttpTestServer::Url(std::string_view pathAndQuery) const {
    return Origin() + std::string(pathAndQuery);
}

std::u16string HttpTestServer::WideUrl(std::string_view pathAndQuery) const {
    const std::string url = Url(pathAndQuery);
    // Widens each byte to a char16_t, which is exact only for ASCII.
    return std::u16string(url.begin(), url.end());
}

std::size_t HttpTestServer::ConnectionCount() const {
    // Read without the lock because the counter is atomic; it counts every accepted connection,
    // including closed ones.
    return state_->connections;
}

std::vector<RecordedRequest> HttpTestServer::Requests() const {
    std::lock_guard lock(state_->mutex);
    // Returns a copy, so the caller can inspect it while workers keep appending.
    return state_->requests;
}

std::string HttpTestServer::CertificatePem() const {
    return state_->tls.certificatePem;
}

}  // namespace Quarvel::TestSupport
