/*
 * Runs a command behind the wrapper named by NORVALE_BENCH_RSS, which is searched on PATH. Its
 * standard output and error output are collected through two pipes, and the child is then waited
 * for. The result holds the exit code, the wall time from just before the spawn to the reap, and
 * the peak RSS parsed from the last "maxrss:" in the error output. ReadAll closes each read end it
 * drains.
 */
#include "child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace Quarvel::Bench {

namespace {

// Everything until the end of the pipe. The command's error output is small (a few lines), so
// reading it after its standard output cannot block the child.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

}  // namespace

ChildRun RunChild(const std::vector<std::string>& argv) {
    // The wrapper comes first and the caller's argv follows. The const_casts only satisfy
    // posix_spawnp's signature.
    std::vector<char*> args{const_cast<char*>(NORVALE_BENCH_RSS)};
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int output[2];
    int errors[2];
    if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (pipe2(errors, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends so ReadAll reaches end of file when the child exits.
    close(output[1]);
    close(errors[1]);
    if (spawned != 0) {
        close(output[0]);
        close(errors[0]);
        throw std::runtime_error("cannot run " + argv[0]);
    }
    ChildRun run;
    run.output = ReadAll(output[0]);
    const std::string diagnostics = ReadAll(errors[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The label is 7 characters, and strtol reads the number after it. Without the label,
    // peakRssKiB stays 0.
    if (const std::size_t at = diagnostics.rfind("maxrss:"); at != std::string::npos) {
        run.peakRssKiB = std::strtol(diagnostics.c_str() + at + 7, nullptr, 10);
    }
    // A child ended by a signal reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace Quarvel::Bench
