/*
 * Starts a program with its standard input and output on two pipes, so a test can write lines to
 * it and read its replies back as one JSON value per line. The parent keeps only two ends: the
 * write end of the program's input and a stdio stream on the read end of its output. Send and Next
 * use these, CloseInput ends the input, and Wait reaps the program. The destructor closes input,
 * waits and then closes output.
 */
#include "support/script_client.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace Quarvel::TestSupport {

ScriptClient::ScriptClient(const std::string& program, const std::vector<std::string>& arguments) {
    int in[2];
    int out[2];
    if (pipe(in) != 0) throw std::runtime_error("pipe");
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // File actions run in the order they were added, so these closes come after the dup2 calls.
    // Without them the program would hold the write end of its own input and never see end of
    // input.
    for (const int fd : {in[0], in[1], out[0], out[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the program's ends of both pipes; while it held out[1], getline would never
    // report end of output.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = fdopen(out[0], "r");
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

ScriptClient::~ScriptClient() {
    if (input_ >= 0) close(input_);
    // Closing input first lets a program that reads until end of input exit, instead of leaving
    // waitpid blocked on it.
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (output_) std::fclose(output_);
}

void ScriptClient::Send(const std::string& line) {
    const std::string text = line + "\n";
    if (write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("the program no longer reads its input");
    }
}

nlohmann::json ScriptClient::Next() {
    char* line = nullptr;
    size_t size = 0;
    const ssize_t n = getline(&line, &size, output_);
    // getline returns -1 at end of output or on error, so both cases give a null json value.
    const std::string text = n > 0 ? std::string(line, static_cast<size_t>(n)) : std::string();
    std::free(line);
    return n > 0 ? nlohmann::json::parse(text) : nlohmann::json();
}

void ScriptClient::CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

int ScriptClient::Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A program ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace Quarvel::TestSupport
