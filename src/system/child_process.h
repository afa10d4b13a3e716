// Real child processes for the Windows programs of the machine: the program's Windows path is
// translated to its Linux file (an image program must be a Linux executable, such as a script
// with a shebang), the arguments are handed over as they are (no shell), and the child learns
// the image through NORVALE_MACHINE. No handle of this process is inherited.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::System {

inline constexpr DWORD STILL_ACTIVE = 259;

// A started child; a child that is never waited for is reaped in the background.
class ChildProcess {
  public:
    ChildProcess() = default;
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // WaitForSingleObject(INFINITE), then the exit code.
    DWORD Wait();
    // GetExitCodeProcess: STILL_ACTIVE while the child runs.
    DWORD ExitCode();
    pid_t Pid() const { return pid_; }

  private:
    void Release();

    pid_t pid_ = -1;
    std::optional<DWORD> exitCode_;
};

struct ProcessStart {
    // The program as a Windows path; a bare name gets ".exe" when it has no extension and is
    // looked for in the program's folder, the current folder, System32 and the Windows folder.
    std::u16string program;
    std::vector<std::u16string> args;
    // Run with the rights of the desktop user (desktop_user.h) when this program runs as root;
    // refused with ERROR_ACCESS_DENIED when there is no desktop user.
    bool asDesktopUser = false;
};

// ERROR_SUCCESS with the started child, or the Win32 error of the failed start.
DWORD StartProcess(const ProcessStart& start, ChildProcess* child);

// CreateProcessW: the program is the application name when one is given (the command line is
// then its arguments), else the first word of the command line (CommandLineToArgvW rules).
DWORD CreateProcessW(const std::optional<std::u16string>& application,
                     std::u16string_view commandLine, bool asDesktopUser, ChildProcess* child);

}  // namespace Quarvel::System
