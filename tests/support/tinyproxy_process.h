// Debian's tinyproxy as a child process of a test: listening on 127.0.0.1, configured from a
// file in a fresh temporary folder, stopped and removed with the object.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace Quarvel::TestSupport {

class TinyProxyProcess {
  public:
    static constexpr const char* kProgram = "/usr/bin/tinyproxy";

    // Throws std::runtime_error when the proxy cannot be started.
    TinyProxyProcess();
    // Stops the child (SIGTERM, then waits for it) and removes its folder.
    ~TinyProxyProcess();
    TinyProxyProcess(const TinyProxyProcess&) = delete;
    TinyProxyProcess& operator=(const TinyProxyProcess&) = delete;

    std::uint16_t Port() const { return port_; }
    // "127.0.0.1:PORT", the form of an Internet Explorer proxy setting.
    std::string HostPort() const;
    // The proxy's log so far (one line per request it handled, among others).
    std::string Log() const;

  private:
    bool StartOnce();
    void Stop();

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace Quarvel::TestSupport
