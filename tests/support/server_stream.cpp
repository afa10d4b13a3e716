/*
 * Wraps one accepted socket, adding TLS when a context is given. The handshake runs once, in the
 * constructor, and Ready reports its result. Every wait polls the socket together with the
 * server's stop descriptor, so a stop cuts reads and pauses short. The destructor sends a TLS
 * close only after a successful handshake, then closes the socket it owns.
 */
#include "server_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace Quarvel::TestSupport {

namespace {

// Waits until fd is readable; false on stop, time-out or error.
bool WaitReadable(int fd, int stopFd, std::chrono::milliseconds timeout) {
    // The stop descriptor is watched for readability alongside the socket.
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, static_cast<int>(timeout.count()));
        if (n < 0 && errno == EINTR) continue;
        // n == 0 is the time-out. A readable stop descriptor wins even when data arrived in the
        // same poll.
        if (n <= 0 || (fds[1].revents & POLLIN)) return false;
        return true;
    }
}

}  // namespace

ServerStream::ServerStream(int fd, SSL_CTX* tls, int stopFd) : fd_(fd), stopFd_(stopFd) {
    if (tls == nullptr) {
        ready_ = true;
        return;
    }
    ssl_ = SSL_new(tls);
    if (ssl_ == nullptr) return;
    SSL_set_fd(ssl_, fd_);
    ready_ = SSL_accept(ssl_) == 1;
}

ServerStream::~ServerStream() {
    if (ssl_ != nullptr) {
        if (ready_) SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }
    close(fd_);
}

bool ServerStream::TlsResumed() const {
    return ssl_ != nullptr && SSL_session_reused(ssl_) == 1;
}

std::size_t ServerStream::Read(char* buffer, std::size_t size, std::chrono::milliseconds idle) {
    if (ssl_ != nullptr) {
        // Bytes OpenSSL has already decrypted and buffered do not show on the socket, so poll
        // would wait for nothing; it is skipped while SSL_pending reports data.
        if (SSL_pending(ssl_) == 0 && !WaitReadable(fd_, stopFd_, idle)) return 0;
        std::size_t got = 0;
        return SSL_read_ex(ssl_, buffer, size, &got) == 1 ? got : 0;
    }
    if (!WaitReadable(fd_, stopFd_, idle)) return 0;
    for (;;) {
        const ssize_t n = recv(fd_, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        // recv returns 0 when the peer has closed; that and any error both map to 0.
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

bool ServerStream::Write(std::string_view data) {
    while (!data.empty()) {
        if (ssl_ != nullptr) {
            std::size_t written = 0;
            if (SSL_write_ex(ssl_, data.data(), data.size(), &written) != 1) return false;
            // Only the written part is dropped, so the loop sends the rest on the next pass.
            data.remove_prefix(written);
            continue;
        }
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE in the test process.
        const ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ServerStream::Pause(std::chrono::milliseconds duration) const {
    if (duration.count() <= 0) return true;
    pollfd stop{stopFd_, POLLIN, 0};
    for (;;) {
        const int n = poll(&stop, 1, static_cast<int>(duration.count()));
        if (n < 0 && errno == EINTR) continue;
        // Only a full time-out without a stop counts as a completed pause; a readable stop
        // descriptor or an error returns false.
        return n == 0;
    }
}

}  // namespace Quarvel::TestSupport
