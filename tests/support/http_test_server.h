// A loopback HTTP/1.1 server for tests, on 127.0.0.1 and a port the kernel picks. It serves
// replies registered per path and can misbehave on purpose: wrong Content-Length, no length,
// chunked bodies, connections cut mid-body, pauses between chunks, redirects. It counts the
// connections it accepted and records every request. With Scheme::kHttps it speaks TLS with a
// self-signed certificate made when the server starts. Include as "support/http_test_server.h".
//
//     HttpTestServer server;
//     server.Serve("/config.xml", HttpReply::Text("<root/>"));
//     Fetch(server.Url("/config.xml"));
//     EXPECT_EQ(server.Requests().at(0).target, "/config.xml");
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quarvel::TestSupport {

// How the end of a body is made known to the client.
enum class BodyFraming {
    kContentLength,  // Content-Length header (the stated value may be overridden)
    kChunked,        // Transfer-Encoding: chunked
    kCloseDelimited  // no length; the server closes the connection after the body
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // sent as given, after the framing
    std::string body;
    // When non-zero the body is this many bytes of PatternBytes() instead of `body`, generated
    // while sending, so that replies of any size cost no memory.
    std::uint64_t patternSize = 0;
    BodyFraming framing = BodyFraming::kContentLength;
    // The Content-Length to state instead of the body's real size.
    std::optional<std::uint64_t> statedLength;
    // Close the connection after this many body bytes (the rest is never sent).
    std::optional<std::uint64_t> cutAfter;
    // Send the body in pieces of this size (0: all at once), pausing before every piece but
    // the first. A chunked body uses one chunk per piece.
    std::size_t pieceSize = 0;
    std::chrono::milliseconds pause{0};
    // Pause this long after the request arrived, before the status line.
    std::chrono::milliseconds delayHeaders{0};
    bool closeConnection = false;

    static HttpReply Text(std::string body, int status = 200);
    static HttpReply Status(int status);
    static HttpReply Redirect(int status, std::string location);
    static HttpReply Pattern(std::uint64_t size);
};

struct RecordedRequest {
    std::size_t connection = 0;  // 1-based number of the accepted connection it came on
    bool tlsResumed = false;     // the connection resumed an earlier TLS session
    std::string method;
    std::string target;  // as sent: path and query, or an absolute URL through a proxy
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first value of a header (name without case), or nullopt.
    std::optional<std::string> Header(std::string_view name) const;
};

// The byte at offset i of a pattern body, and a run of them.
char PatternByte(std::uint64_t offset);
std::string PatternBytes(std::uint64_t offset, std::size_t count);

class HttpTestServer {
  public:
    enum class Scheme { kHttp, kHttps };

    // Listens at once; throws std::runtime_error when it cannot.
    explicit HttpTestServer(Scheme scheme = Scheme::kHttp);
    // Stops accepting, cuts open connections and joins every thread.
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Registers (or replaces) the reply for a path; the query is not part of the match.
    // Unregistered paths get 404.
    void Serve(std::string path, HttpReply reply);

    std::uint16_t Port() const;
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    std::string Origin() const;
    std::string Url(std::string_view pathAndQuery) const;
    std::u16string WideUrl(std::string_view pathAndQuery) const;

    std::size_t ConnectionCount() const;
    std::vector<RecordedRequest> Requests() const;
    // The server's certificate in PEM (HTTPS only; empty otherwise).
    std::string CertificatePem() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace Quarvel::TestSupport
