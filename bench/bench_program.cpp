/*
 * Builds a throwaway machine image under a fresh /tmp folder with the machine tool and points
 * three registry values at a loopback port where nothing listens. It then starts the program
 * headless, with a private XDG_RUNTIME_DIR, and takes the launch address from the first line the
 * program prints. The Folder and Child members clean up in their destructors. If the constructor
 * throws part way, they still run: the child, if started, gets SIGTERM and is reaped, and the
 * folder is removed.
 */
#include "bench_program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "child_run.h"

// The parent's environment, copied into the child's environment below.
extern char** environ;

namespace Quarvel::Bench {

namespace {

// An address on 127.0.0.1 that nobody answers: a port the kernel gave out and got back.
std::string DeadUrl() {
    // The zeroed sin_port asks the kernel for any free port, and getsockname reads back the one
    // chosen.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("no loopback port");
    }
    // Closing the socket leaves the port bound by nobody, so connections to it are refused.
    close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

// RunChild throws when the tool cannot start; this also turns a nonzero exit into an exception.
void Run(const std::vector<std::string>& argv) {
    const ChildRun run = RunChild(argv);
    if (run.exitCode != 0) throw std::runtime_error(argv[0] + " failed");
}

// The first line the program prints, read byte by byte so that nothing after it is taken.
std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    for (;;) {
        // One byte per read, so no bytes past the newline are consumed.
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error ends the line with what was read so far; the newline itself is
        // not kept.
        if (n <= 0 || c == '\n') break;
        line += c;
    }
    return line;
}

}  // namespace

BenchProgram::BenchProgram(const std::string& program, const std::string& machineTool) {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/norvale-bridge-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    // Set at once so that Folder's destructor removes the folder if any later step throws.
    folder_.path = pattern;
    const std::string machine = (folder_.path / "machine").string();
    Run({machineTool, "--machine", machine, "init"});
    const std::string nowhere = DeadUrl();
    for (const char* name : {"PublicSiteUrl", "PublicConfigUrl", "IntranetConfigUrl"}) {
        Run({machineTool, "--machine", machine, "reg", "add", "HKLM\\SOFTWARE\\Quarvel\\Norvale",
             "/reg:32", "/v", name, "/d", nowhere, "/f"});
    }
    // A lock folder of its own, so that a program the user runs does not count as the first
    // instance.
    const std::filesystem::path runtime = folder_.path / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + runtime.string()};
    // Drops any inherited XDG_RUNTIME_DIR, so the child sees only the private one placed first.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string(*entry).rfind("XDG_RUNTIME_DIR=", 0) != 0) environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    // envp points into the strings of `environment`, which is not resized again and outlives
    // posix_spawn.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int output[2];
    // O_CLOEXEC keeps both ends out of the child; only the dup2 copy on its stdout survives the
    // exec.
    if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> args = {program, "--machine", machine, "--headless", "--answer", "no"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const int spawned =
        posix_spawn(&child_.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or ReadLine would never see end of file if the child
    // exits silently.
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        // Keeps Child's destructor from signalling a pid that was never started.
        child_.pid = -1;
        throw std::runtime_error("cannot start " + program);
    }
    launchUrl_ = ReadLine(output[0]);
    close(output[0]);
    // Throwing here still ends the running child through child_'s destructor.
    if (launchUrl_.rfind("http://127.0.0.1:", 0) != 0) {
        throw std::runtime_error("no launch address from " + program);
    }
}

BenchProgram::Folder::~Folder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

BenchProgram::Child::~Child() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // Retried on EINTR so the child is always reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace Quarvel::Bench
