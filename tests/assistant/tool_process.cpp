/*
 * Implements RunConfigTool. It makes a temporary RunFolder, writes the input to a file, and spawns
 * the tool named by NORVALE_CONFIG_TOOL with stdin, stdout and stderr redirected to files there.
 * It then waits for the child and reads both outputs back. The folder is removed when RunFolder
 * goes out of scope, including when a throw leaves early.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Quarvel::TestSupport {
namespace {

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Standard input and output go through files, so that no pipe can fill up and stall.
class RunFolder {
  public:
    RunFolder() {
        std::string pattern = std::filesystem::temp_directory_path() / "norvale-config-run-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a run folder");
        dir_ = pattern;
    }
    // The error_code overload keeps the destructor from throwing during cleanup.
    ~RunFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::filesystem::path operator/(const char* name) const { return dir_ / name; }

  private:
    std::filesystem::path dir_;
};

}  // namespace

ToolRun RunConfigTool(const std::vector<std::string>& args, const std::string& input) {
    RunFolder folder;
    const auto inPath = folder / "stdin";
    const auto outPath = folder / "stdout";
    const auto errPath = folder / "stderr";
    std::ofstream(inPath, std::ios::binary) << input;

    // argv[0] is the tool's path, followed by the caller's arguments and a closing null. The char
    // pointers point into argvStrings, so it must outlive the spawn.
    std::vector<std::string> argvStrings = {NORVALE_CONFIG_TOOL};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argvStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens happen in the child before the tool starts. stdout and stderr are created or
    // truncated with mode 0600.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno. environ passes on the test
    // process's environment.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + argvStrings[0]);

    int status = 0;
    // waitpid is retried when a signal interrupts it. Any other error aborts the run.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("cannot wait for norvale-config");
    }
    ToolRun run;
    // A child killed by a signal reports 128 plus the signal number, so SIGKILL gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadWhole(outPath);
    run.err = ReadWhole(errPath);
    return run;
}

}  // namespace Quarvel::TestSupport
