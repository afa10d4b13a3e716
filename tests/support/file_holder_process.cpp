/*
 * Starts the hold-file helper with posix_spawn, passing the Linux path as its only argument, with
 * its stdin and stdout tied to two pipes. The constructor blocks until the child writes a single H
 * to its stdout, then keeps only the write end of the stdin pipe. Release closes that end and
 * waits for the child with waitpid, so the hold lasts as long as the object.
 */
#include "file_holder_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace Quarvel::TestSupport {

FileHolderProcess::FileHolderProcess(const std::string& linuxPath) {
    int input[2];
    int output[2];
    // O_CLOEXEC keeps the pipe ends from leaking into the child; only the dup2 copies on stdin and
    // stdout survive the exec, since dup2 clears close-on-exec on the new descriptor.
    if (pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("holder: pipe");
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        throw std::runtime_error("holder: pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(NORVALE_HOLD_FILE_PROGRAM),
                    const_cast<char*>(linuxPath.c_str()), nullptr};
    const int spawned =
        posix_spawn(&pid_, NORVALE_HOLD_FILE_PROGRAM, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends so that, if the child exits without answering, the read
    // sees end of file instead of blocking.
    close(input[0]);
    close(output[1]);
    toChild_ = input[1];
    char answer = 0;
    ssize_t got;
    do {
        got = spawned == 0 ? read(output[0], &answer, 1) : -1;
    } while (got < 0 && errno == EINTR);
    close(output[0]);
    if (spawned != 0) pid_ = -1;
    // A throwing constructor never runs the destructor, so Release is called here to close the
    // pipe and reap a started child before the error propagates.
    if (got != 1 || answer != 'H') {
        Release();
        throw std::runtime_error("holder did not take the file: " + linuxPath);
    }
}

FileHolderProcess::~FileHolderProcess() {
    Release();
}

void FileHolderProcess::Release() {
    // Both fields are reset to -1, so the second call from the destructor after a failed or
    // finished hold does nothing.
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

}  // namespace Quarvel::TestSupport
