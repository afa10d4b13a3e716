// A dnsmasq child process for tests: an authoritative-only DNS server on 127.0.0.1 and a free
// unprivileged port, with the records given on its command line and no upstream servers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Quarvel::System::Testing {

class DnsmasqServer {
  public:
    static bool Installed();

    // records: dnsmasq options such as "--host-record=name,1.2.3.4". Throws std::runtime_error
    // when the server does not start.
    DnsmasqServer(const std::filesystem::path& folder, const std::vector<std::string>& records);
    ~DnsmasqServer();
    DnsmasqServer(const DnsmasqServer&) = delete;
    DnsmasqServer& operator=(const DnsmasqServer&) = delete;

    // "127.0.0.1:PORT", as the image's NameServer value takes it.
    std::string Address() const;

  private:
    void Stop();

    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace Quarvel::System::Testing
