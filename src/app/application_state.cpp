/*
 * Keeps the one process-wide application state and ends or restarts the program. Both paths close
 * the single-instance mutex, post a quit to the message loop and clear the running flag. A restart
 * also starts the program file found through /proc/self/exe, with the options stored earlier by
 * SetRestartOptions. Those options must therefore be set before RestartApplication runs.
 */
#include "app/application_state.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/process_init.h"
#include "common/text_convert.h"
#include "platform/environment.h"
#include "platform/machine_image.h"
#include "ui/message_loop.h"

extern char** environ;

namespace Quarvel {

ApplicationState& App() {
    // The state is built on the first call, so every caller shares the same object from then on.
    static ApplicationState state;
    return state;
}

namespace {

std::vector<std::string>& RestartOptions() {
    static std::vector<std::string> options;
    return options;
}

}  // namespace

void ExitApplication() {
    InstanceMutex().Close();
    UI::PostQuitMessage(0);
    UI::SetRunningFlag(false);
}

void SetRestartOptions(std::vector<std::string> options) {
    RestartOptions() = std::move(options);
}

void RestartApplication() {
    InstanceMutex().Close();
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    // If the link can't be read, no new instance is started, but this one still quits below.
    if (!ec) {
        // The new instance must work on the same machine image as this one.
        if (const auto* machine = Platform::TryCurrentMachine()) {
            Platform::SetEnvironmentVariableW(u"NORVALE_MACHINE",
                                              Utf8ToUtf16(machine->Directory().string()));
        }
        std::vector<char*> argv = {const_cast<char*>(self.c_str())};
        // The pointers point into the strings held by the static vector, which outlive the spawn
        // call.
        for (std::string& option : RestartOptions()) argv.push_back(option.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ);
    }
    UI::PostQuitMessage(0);
    UI::SetRunningFlag(false);
}

void ReadPageNumberArgument(int argc, const char* const* argv) {
    if (argc != 2) return;
    // _wtoi: leading blanks and a sign, then digits; anything else reads as 0.
    App().pageNumber = static_cast<std::int32_t>(std::atol(argv[1]));
}

}  // namespace Quarvel
