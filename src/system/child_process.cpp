/*
 * Starts Windows programs of the machine as Linux processes: the program is looked up as
 * CreateProcess would and resolved to its Linux file, an image file gets execute bits, and a child
 * environment is built. When root starts a program for the desktop user, setpriv goes in front to
 * switch uid, gid and groups, and the argument vector is then handed to posix_spawn. ChildProcess
 * owns the resulting pid, caches the exit status once waitpid reports it, and hands a child it
 * never reaped to a detached thread.
 */
#include "system/child_process.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/environment.h"
#include "platform/file_api.h"
#include "platform/machine_image.h"
#include "platform/path_mapping.h"
#include "system/command_line.h"
#include "system/desktop_user.h"
#include "system/pe_version_reader.h"

extern char** environ;

namespace Quarvel::System {

namespace {

namespace fs = std::filesystem;

// Tried in this order; the first one this process may execute is used.
constexpr const char* kSetpriv[] = {"/usr/bin/setpriv", "/bin/setpriv"};

// A normal exit gives its status; a signal gives 128 plus its number, so SIGKILL (9) gives 137;
// any other status gives 0.
DWORD ExitCodeOf(int status) {
    if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128 + static_cast<DWORD>(WTERMSIG(status));
    return 0;
}

bool IsRegularFile(const std::string& linuxPath) {
    struct stat st {};
    return ::stat(linuxPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The Linux file of a Windows path, when it is an existing file.
DWORD ResolveFile(std::u16string_view windowsPath, std::string* linuxPath) {
    Platform::ResolvedPath resolved;
    if (const DWORD rc = Platform::ResolveWindowsPath(windowsPath, &resolved);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    if (!IsRegularFile(resolved.linuxPath)) return Platform::MissingFileError(resolved.linuxPath);
    *linuxPath = std::move(resolved.linuxPath);
    return ERROR_SUCCESS;
}

// A path without a backslash has no folder and gives an empty string, which FindProgram skips.
std::u16string FolderOf(std::u16string path) {
    const std::size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// CreateProcess's search for a program named without a folder.
DWORD FindProgram(std::u16string_view program, std::string* linuxPath) {
    if (program.empty()) return ERROR_FILE_NOT_FOUND;
    // A program with a folder, slash or drive colon is resolved as given, without the search or
    // the ".exe" suffix.
    if (program.find_first_of(u"\\/:") != std::u16string_view::npos) {
        return ResolveFile(program, linuxPath);
    }
    std::u16string name(program);
    // A name with any dot, such as tool.v2, gets no ".exe".
    if (name.find(u'.') == std::u16string::npos) name += u".exe";
    std::vector<std::u16string> folders;
    std::u16string folder;
    if (Platform::GetModuleFileNameW(&folder)) folders.push_back(FolderOf(folder));
    std::error_code ec;
    folders.push_back(Platform::ToWindowsPath(fs::current_path(ec).string()));
    if (Platform::SHGetSpecialFolderPathW(&folder, Platform::CSIDL_SYSTEM, FALSE)) {
        folders.push_back(folder);
    }
    if (Platform::SHGetSpecialFolderPathW(&folder, Platform::CSIDL_WINDOWS, FALSE)) {
        folders.push_back(folder);
    }
    for (const std::u16string& dir : folders) {
        if (!dir.empty() && ResolveFile(dir + u"\\" + name, linuxPath) == ERROR_SUCCESS) {
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// Windows runs any file of its drives as a program; the image keeps no execute bit, so a
// program of the image gets one for everyone who may read it.
void MarkImageProgramExecutable(const std::string& linuxPath) {
    const Platform::MachineImage* image = Platform::TryCurrentMachine();
    if (!image) return;
    // The trailing slash keeps a sibling folder whose name merely starts with the drive's from
    // matching.
    const std::string driveC = image->DriveC().string() + "/";
    if (linuxPath.compare(0, driveC.size(), driveC) != 0) return;
    struct stat st {};
    if (::stat(linuxPath.c_str(), &st) != 0) return;
    // Each read bit shifted right by two is the matching execute bit: mode 0644 has read bits
    // 0444, giving 0111, so the file becomes 0755; the owner's execute bit is added in any case.
    const mode_t read = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    ::chmod(linuxPath.c_str(), (st.st_mode & 07777) | S_IXUSR | (read >> 2));
}

// The returned strings point into the buffer, so the caller keeps the buffer alive while using
// them; a failed lookup or missing entry gives nullopt.
std::optional<passwd> PasswdOf(uid_t uid, std::vector<char>* buffer) {
    passwd entry{};
    passwd* found = nullptr;
    buffer->resize(16384);
    if (::getpwuid_r(uid, &entry, buffer->data(), buffer->size(), &found) != 0 || !found) {
        return std::nullopt;
    }
    return entry;
}

// The environment of a child: this process's, with the image, and for a child that runs as
// the desktop user that user's own home and session.
class ChildEnvironment {
  public:
    ChildEnvironment() {
        for (char** entry = environ; entry && *entry; ++entry) entries_.emplace_back(*entry);
        if (const Platform::MachineImage* image = Platform::TryCurrentMachine()) {
            Set("NORVALE_MACHINE", image->Directory().string());
        }
    }

    // Session variables the user has no runtime folder or bus for are removed, so the starting
    // process's values never reach the child; the passwd variables stay as inherited when the user
    // has no entry.
    void ForUser(const DesktopUser& user) {
        std::vector<char> buffer;
        if (const auto entry = PasswdOf(user.uid, &buffer)) {
            Set("HOME", entry->pw_dir);
            Set("USER", entry->pw_name);
            Set("LOGNAME", entry->pw_name);
            Set("SHELL", entry->pw_shell);
        }
        const std::string runtime = "/run/user/" + std::to_string(user.uid);
        std::error_code ec;
        if (fs::is_directory(runtime, ec)) {
            Set("XDG_RUNTIME_DIR", runtime);
        } else {
            Unset("XDG_RUNTIME_DIR");
        }
        if (fs::exists(runtime + "/bus", ec)) {
            Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus");
        } else {
            Unset("DBUS_SESSION_BUS_ADDRESS");
        }
    }

    // The pointers point into entries_ and hold only until the next Set or Unset; the trailing
    // null ends the list as posix_spawn requires.
    std::vector<char*> Pointers() {
        std::vector<char*> out;
        for (std::string& entry : entries_) out.push_back(entry.data());
        out.push_back(nullptr);
        return out;
    }

  private:
    void Unset(const std::string& name) {
        std::erase_if(entries_, [&](const std::string& entry) {
            // Matching "NAME=" leaves a name that merely starts with this one, such as HOMEDIR for
            // HOME, untouched.
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
    }
    void Set(const std::string& name, const std::string& value) {
        Unset(name);
        entries_.push_back(name + "=" + value);
    }

    std::vector<std::string> entries_;
};

const char* FindSetpriv() {
    for (const char* path : kSetpriv) {
        if (::access(path, X_OK) == 0) return path;
    }
    return nullptr;
}

// ENOEXEC, a file the kernel cannot run, maps to ERROR_BAD_EXE_FORMAT; other errors go through the
// errno table.
DWORD SpawnError(int error) {
    return error == ENOEXEC ? ERROR_BAD_EXE_FORMAT : Win32ErrorFromErrno(error);
}

// posix_spawn with no inherited descriptors beyond the standard three and the default signal
// dispositions and mask.
DWORD Spawn(std::vector<std::string>& argv, ChildEnvironment& environment, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<char*> env = environment.Pointers();
    // args[0] is the full path of the program or of setpriv, so posix_spawn does no PATH search.
    const int rc = ::posix_spawn(pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? ERROR_SUCCESS : SpawnError(rc);
}

}  // namespace

ChildProcess::~ChildProcess() {
    Release();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exitCode_(std::exchange(other.exitCode_, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Release();
        pid_ = std::exchange(other.pid_, -1);
        exitCode_ = std::exchange(other.exitCode_, {});
    }
    return *this;
}

// A child still running without a cached exit code is waited for by a detached thread so it does
// not stay a zombie; the object then holds no child.
void ChildProcess::Release() {
    if (pid_ > 0 && !exitCode_) {
        std::thread([pid = pid_] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    pid_ = -1;
    exitCode_.reset();
}

DWORD ChildProcess::Wait() {
    // A cached code is returned again without another waitpid; an object without a child gives 0.
    if (exitCode_ || pid_ <= 0) return exitCode_.value_or(0);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    // When waitpid fails for a reason other than EINTR, the code becomes 0 and is cached.
    exitCode_ = done == pid_ ? ExitCodeOf(status) : 0;
    return *exitCode_;
}

DWORD ChildProcess::ExitCode() {
    if (exitCode_ || pid_ <= 0) return exitCode_.value_or(0);
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0) return STILL_ACTIVE;
    exitCode_ = done == pid_ ? ExitCodeOf(status) : 0;
    return *exitCode_;
}

DWORD StartProcess(const ProcessStart& start, ChildProcess* child) {
    std::string program;
    if (const DWORD rc = FindProgram(start.program, &program); rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return rc;
    }
    MarkImageProgramExecutable(program);
    ChildEnvironment environment;
    std::vector<std::string> argv;
    // Only root switches users; any other process runs the child as itself.
    if (start.asDesktopUser && ::geteuid() == 0) {
        const std::optional<DesktopUser> user =
            FindDesktopUser(DesktopUserSources::FromEnvironment());
        const char* setpriv = FindSetpriv();
        if (!user || !setpriv) {
            SetLastError(ERROR_ACCESS_DENIED);
            return ERROR_ACCESS_DENIED;
        }
        // A desktop user of uid 0 runs the child as root, with neither setpriv nor a changed
        // environment.
        if (user->uid != 0) {
            std::vector<char> buffer;
            // --init-groups needs the user's passwd entry; without one the supplementary groups
            // are cleared.
            const bool known = PasswdOf(user->uid, &buffer).has_value();
            argv = {setpriv, "--reuid=" + std::to_string(user->uid),
                    "--regid=" + std::to_string(user->gid),
                    known ? "--init-groups" : "--clear-groups", "--"};
            environment.ForUser(*user);
        }
    }
    argv.push_back(program);
    for (const std::u16string& arg : start.args) argv.push_back(Utf16ToUtf8(arg));
    pid_t pid = -1;
    if (const DWORD rc = Spawn(argv, environment, &pid); rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return rc;
    }
    *child = ChildProcess(pid);
    return ERROR_SUCCESS;
}

DWORD CreateProcessW(const std::optional<std::u16string>& application,
                     std::u16string_view commandLine, bool asDesktopUser, ChildProcess* child) {
    // The command line's first word is never passed as an argument, even when the application name
    // gives the program; an empty line with no application leaves the program empty, which
    // FindProgram rejects.
    std::vector<std::u16string> words = CommandLineToArgv(commandLine);
    ProcessStart start;
    start.asDesktopUser = asDesktopUser;
    if (application) {
        start.program = *application;
    } else if (!words.empty()) {
        start.program = words.front();
    }
    if (!words.empty()) start.args.assign(words.begin() + 1, words.end());
    return StartProcess(start, child);
}

}  // namespace Quarvel::System
