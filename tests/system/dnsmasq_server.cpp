/*
 * Runs dnsmasq as a child process for tests. The constructor picks a loopback port free for both
 * UDP and TCP, then spawns dnsmasq with no config file, no upstream servers and no hosts file, so
 * only the given records answer. The child's output goes to a log file in the folder. The
 * constructor then polls a TCP connect until the server answers, the child exits, or 200 tries
 * pass. Stop sends SIGTERM and reaps the child, and pid_ of -1 marks that there is nothing to
 * stop, so the destructor and a failed start can both call it.
 */
#include "dnsmasq_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/unique_fd.h"

// Lets posix_spawn hand the test's own environment to the child.
extern char** environ;

namespace Quarvel::System::Testing {

namespace {

constexpr const char* kDnsmasq = "/usr/sbin/dnsmasq";

// Fields are in network byte order, and port 0 asks the kernel to choose.
sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A port that is free for UDP and TCP on loopback at this moment.
std::uint16_t FreePort() {
    // Up to 20 tries: UDP picks a port, then a TCP bind to the same port shows it is free for TCP
    // too. Both sockets close on return, so another process could still take the port before
    // dnsmasq binds it.
    for (int attempt = 0; attempt < 20; ++attempt) {
        Platform::UniqueFd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in address = Loopback(0);
        if (::bind(udp.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) continue;
        socklen_t length = sizeof address;
        ::getsockname(udp.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        Platform::UniqueFd tcp(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::bind(tcp.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            return ntohs(address.sin_port);
        }
    }
    throw std::runtime_error("no free loopback port for dnsmasq");
}

// Succeeds only once dnsmasq listens on its TCP port; before that, a loopback connect is refused.
bool Accepting(std::uint16_t port) {
    Platform::UniqueFd tcp(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(port);
    return ::connect(tcp.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

bool DnsmasqServer::Installed() {
    return ::access(kDnsmasq, X_OK) == 0;
}

// FreePort runs in the initializer and may throw before anything is spawned.
DnsmasqServer::DnsmasqServer(const std::filesystem::path& folder,
                             const std::vector<std::string>& records)
    : port_(FreePort()) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> args = {kDnsmasq,
                                     "--no-daemon",
                                     "--conf-file=/dev/null",
                                     "--pid-file=" + (folder / "dnsmasq.pid").string(),
                                     "--port=" + std::to_string(port_),
                                     "--listen-address=127.0.0.1",
                                     "--bind-interfaces",
                                     "--no-resolv",
                                     "--no-hosts"};
    args.insert(args.end(), records.begin(), records.end());
    // argv points into the strings of args, which must stay alive and unchanged until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string log = (folder / "dnsmasq.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin reads /dev/null, stdout truncates or creates the log with mode 0600, and stderr
    // duplicates stdout into the same log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&pid_, kDnsmasq, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("dnsmasq cannot be started");
    // Ready once it accepts on its TCP port; bounded, and given up when it exits.
    for (int i = 0; i < 200; ++i) {
        if (Accepting(port_)) return;
        int status = 0;
        // WNOHANG reaps a child that has already exited, and pid_ is cleared so that Stop never
        // signals that pid.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("dnsmasq exited at start; see " + log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The destructor does not run when a constructor throws, so the child is stopped here first.
    Stop();
    throw std::runtime_error("dnsmasq did not start listening; see " + log);
}

DnsmasqServer::~DnsmasqServer() {
    Stop();
}

// Safe to call twice: after the first call pid_ is -1 and the second returns at once.
void DnsmasqServer::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string DnsmasqServer::Address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

}  // namespace Quarvel::System::Testing
