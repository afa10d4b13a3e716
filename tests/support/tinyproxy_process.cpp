/*
 * Runs tinyproxy as a child process on a loopback port. The constructor makes a temporary folder
 * and calls StartOnce up to kStartAttempts times. Each attempt picks a free port, writes a
 * configuration for it and forks the proxy with its output sent to tinyproxy.out. It then polls
 * until the port accepts connections, the child exits, or the polls run out. Retrying covers a
 * port that is taken again between FreeLoopbackPort closing it and the proxy binding it. Stop
 * sends SIGTERM and reaps the child. Log reads the log file named in the configuration.
 */
#include "tinyproxy_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace Quarvel::TestSupport {

namespace {

constexpr int kStartAttempts = 5;
// With a 20 ms interval, 500 polls let one attempt wait about ten seconds for the port, plus the
// time spent in each connect.
constexpr int kReadyPolls = 500;
constexpr std::chrono::milliseconds kReadyPollInterval{20};

// tinyproxy needs its port in the configuration, so the kernel picks one that is free now.
std::uint16_t FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A port of 0 tells StartOnce that this attempt failed.
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    std::uint16_t port = 0;
    // The address's port is still 0, so the kernel picks a free one; getsockname reads that choice
    // back.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    // Closing frees the port for the proxy, but nothing holds it between here and the proxy's
    // bind.
    close(fd);
    return port;
}

bool Accepts(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // On loopback, connect succeeds once something is listening on the port.
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

}  // namespace

TinyProxyProcess::TinyProxyProcess() {
    char pattern[] = "/tmp/norvale-tinyproxy-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("tinyproxy: temporary folder");
    folder_ = pattern;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (StartOnce()) return;
    }
    // The destructor does not run when the constructor throws, so the folder is removed here.
    std::filesystem::remove_all(folder_);
    throw std::runtime_error("tinyproxy did not start");
}

TinyProxyProcess::~TinyProxyProcess() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool TinyProxyProcess::StartOnce() {
    port_ = FreeLoopbackPort();
    if (port_ == 0) return false;
    const std::filesystem::path config = folder_ / "tinyproxy.conf";
    {
        std::ofstream out(config, std::ios::trunc);
        out << "Port " << port_ << "\n"
            << "Listen 127.0.0.1\n"
            << "Timeout 30\n"
            << "MaxClients 16\n"
            << "Allow 127.0.0.1\n"
            << "LogLevel Info\n"
            << "LogFile \"" << (folder_ / "tinyproxy.log").string() << "\"\n";
    }
    const std::string output = (folder_ / "tinyproxy.out").string();
    const std::string configPath = config.string();
    // Every string and the argv array are built before fork, so the child needs no allocation. -d
    // keeps tinyproxy in the foreground, so pid_ is the proxy itself and kill and waitpid reach
    // it.
    char* argv[] = {const_cast<char*>(kProgram), const_cast<char*>("-d"), const_cast<char*>("-c"),
                    const_cast<char*>(configPath.c_str()), nullptr};
    // Read before fork, so the child can tell whether its parent has already died.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error(std::string("cannot run ") + kProgram);
    if (pid_ == 0) {
        // Only async-signal-safe calls here. The proxy ends with the test process, even when
        // that dies before it could stop the proxy.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl ran, the death signal would never be sent; a changed
        // parent pid detects that case.
        if (getppid() != parent) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // 127 makes the child exit, which the parent's WNOHANG poll sees as a failed attempt.
        if (in < 0 || out < 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execv(kProgram, argv);
        _exit(127);
    }
    for (int poll = 0; poll < kReadyPolls; ++poll) {
        int status = 0;
        // A child that has already exited (for example, when exec failed) is reaped here and the
        // attempt fails.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (Accepts(port_)) return true;
        std::this_thread::sleep_for(kReadyPollInterval);
    }
    // A proxy that never accepted is stopped before the next attempt starts a new one.
    Stop();
    return false;
}

void TinyProxyProcess::Stop() {
    // Does nothing when no child is running, so the destructor can call it after any outcome.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string TinyProxyProcess::HostPort() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string TinyProxyProcess::Log() const {
    std::ifstream in(folder_ / "tinyproxy.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace Quarvel::TestSupport
