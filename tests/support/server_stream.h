// One accepted connection of the test server: a socket, with TLS on top when the server
// speaks HTTPS. Waits are cut short by the server's stop event.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <string_view>

namespace Quarvel::TestSupport {

class ServerStream {
  public:
    // Takes ownership of fd. With a context, performs the TLS handshake at once.
    ServerStream(int fd, SSL_CTX* tls, int stopFd);
    ~ServerStream();
    ServerStream(const ServerStream&) = delete;
    ServerStream& operator=(const ServerStream&) = delete;

    // False when the TLS handshake failed.
    bool Ready() const { return ready_; }
    bool TlsResumed() const;

    // Some bytes, or 0 at the end of the stream, on an error, on stop or after `idle`
    // without data.
    std::size_t Read(char* buffer, std::size_t size, std::chrono::milliseconds idle);
    bool Write(std::string_view data);
    // Sleeps, but returns false at once when the server stops.
    bool Pause(std::chrono::milliseconds duration) const;

  private:
    int fd_;
    int stopFd_;
    SSL* ssl_ = nullptr;
    bool ready_ = false;
};

}  // namespace Quarvel::TestSupport
