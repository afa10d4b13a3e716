/*
 * Runs the machine tool binary against the default machine directory with the given arguments,
 * reading stdin from /dev/null and sending stdout and stderr to files beside that directory. It
 * blocks until the child ends, then returns the exit code and both files' text, deleting the
 * files. exitCode stays -1 when the spawn or wait fails or the child ends by a signal.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/machine_image.h"

extern char** environ;

namespace Quarvel::System::Testing {

namespace {

// The stream closes at the end of the inner block, before the file is removed.
std::string ReadAndRemove(const std::string& path) {
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove(path);
    return text;
}

}  // namespace

ToolRun RunMachineTool(const std::vector<std::string>& args) {
    const std::string dir = Platform::DefaultMachineDirectory().string();
    std::vector<std::string> argv = {NORVALE_MACHINE_TOOL, "--machine", dir};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    // The process id keeps the output files of separate test processes sharing one directory
    // apart.
    const std::string base = dir + ".tool-" + std::to_string(::getpid());
    const std::string out = base + ".out", err = base + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ToolRun run;
    pid_t pid = -1;
    if (::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadAndRemove(out);
    run.err = ReadAndRemove(err);
    return run;
}

}  // namespace Quarvel::System::Testing
