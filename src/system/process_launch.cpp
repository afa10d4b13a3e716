/*
 * Turns a command line, or a file plus a parameter string, into a ProcessStart with the program
 * and its separate arguments, and hands it to StartProcess. LaunchProcess and ShellRun differ only
 * in how they split their input and report the result, and both mark the browser to run as the
 * desktop user. OpenInIe quotes GetIePath's result into a command line for LaunchProcess, and
 * OpenIeWithUrl passes the Program Files copy of iexplore.exe to ShellRun.
 */
#include "system/process_launch.h"

#include <string>
#include <vector>

#include "common/text_convert.h"
#include "platform/environment.h"
#include "system/child_process.h"
#include "system/command_line.h"
#include "system/ie_version.h"
#include "system/os_version.h"

namespace Quarvel::System {

namespace {

// The limit counts characters: a command line of 520 or more gives -1 before any splitting.
constexpr std::size_t kCommandLineBufferChars = 520;

// The browser never runs with raised rights, whoever starts it.
bool IsBrowser(std::u16string_view program) {
    // Both separators count, so C:\Program Files/x/IEXPLORE.EXE yields the name IEXPLORE.EXE,
    // which still matches because the comparison ignores case.
    const std::size_t slash = program.find_last_of(u"\\/");
    const std::u16string_view name =
        slash == std::u16string_view::npos ? program : program.substr(slash + 1);
    return EqualsNoCase(name, u"iexplore.exe");
}

std::u16string_view Unquoted(std::u16string_view file) {
    // Only a pair that encloses the whole text is stripped; a single leading quote stays.
    if (file.size() >= 2 && file.front() == u'"' && file.back() == u'"') {
        return file.substr(1, file.size() - 2);
    }
    return file;
}

}  // namespace

std::int32_t LaunchProcess(std::u16string_view commandLine, bool, bool wait, bool unelevated) {
    if (commandLine.size() >= kCommandLineBufferChars) return -1;
    // The request is cleared before Vista, but the browser check below can still set
    // asDesktopUser.
    if (unelevated && !IsVistaOrLater()) unelevated = false;
    const std::vector<std::u16string> words = CommandLineToArgv(commandLine);
    if (words.empty()) return -1;
    ProcessStart start;
    start.program = words.front();
    start.args.assign(words.begin() + 1, words.end());
    start.asDesktopUser = unelevated || IsBrowser(start.program);
    ChildProcess child;
    if (StartProcess(start, &child) != ERROR_SUCCESS) return -1;
    const DWORD code = wait ? child.Wait() : child.ExitCode();
    // A result equal to STILL_ACTIVE becomes 0 whether or not the call waited, so a child that
    // really exited with that code also reports 0.
    return code == STILL_ACTIVE ? 0 : static_cast<std::int32_t>(code);
}

std::int32_t ShellRun(std::u16string_view file, const char16_t* parameters, bool, bool wait) {
    ProcessStart start;
    start.program = Unquoted(file);
    if (parameters) {
        // The parameters are arguments only: a placeholder program name goes in front.
        std::vector<std::u16string> words = CommandLineToArgv(u"x " + std::u16string(parameters));
        // The first word is the placeholder program name and is skipped, so only the real
        // parameters become arguments.
        start.args.assign(words.begin() + 1, words.end());
    }
    start.asDesktopUser = IsBrowser(start.program);
    ChildProcess child;
    if (StartProcess(start, &child) != ERROR_SUCCESS || !wait) return -1;
    return static_cast<std::int32_t>(child.Wait());
}

HRESULT OpenInIe(std::u16string_view argument) {
    const std::u16string path = GetIePath();
    if (path.empty()) return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    std::u16string commandLine = u"\"" + path + u"\" ";
    commandLine += argument;
    return LaunchProcess(commandLine, false, false, true) == 0 ? S_OK : E_FAIL;
}

void OpenIeWithUrl(std::u16string_view url) {
    std::u16string programs;
    if (!Platform::SHGetSpecialFolderPathW(&programs, Platform::CSIDL_PROGRAM_FILES, FALSE)) {
        return;
    }
    const std::u16string parameters(url);
    ShellRun(programs + u"\\Internet Explorer\\iexplore.exe", parameters.c_str(), false, false);
}

}  // namespace Quarvel::System
