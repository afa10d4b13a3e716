/*
 * Keeps the process's Windows environment in a map keyed by the ASCII-lowered name. The map is
 * filled lazily under g_mutex by SeedLocked: first the variables derived from the image and its
 * registry, then Linux environment entries the image did not set. Setting or removing a variable
 * updates both the map and the Linux environment under that lock, so that later child processes
 * inherit it. Reads and %NAME% expansion use only the map. ReseedEnvironment empties the map so
 * that the next call seeds it again. The same image layout also answers the temporary and special
 * folder calls.
 */
#include "platform/environment.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/file_api.h"
#include "platform/machine_image.h"
#include "platform/path_mapping.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"
#include "platform/windows_layout.h"

extern char** environ;

namespace Quarvel::Platform {

namespace {

// The name holds the spelling last set; the map key is its lowered form, used only for lookup.
struct Variable {
    std::u16string name;
    std::u16string value;
};

// The process's Windows environment, by folded name. One mutex guards it and every change of
// the Linux environment made here, so that setenv never runs on two threads at once and our
// own reads never meet a setenv half-way (they read this map, never getenv).
std::mutex g_mutex;
bool g_seeded = false;
std::map<std::u16string, Variable> g_variables;

// Replacing an entry also replaces its spelling: Put("path", x) after Put("Path", y) leaves one
// entry named "path".
void Put(std::u16string_view name, std::u16string_view value) {
    g_variables[AsciiLower(name)] = {std::u16string(name), std::u16string(value)};
}

const Variable* Find(std::u16string_view name) {
    const auto it = g_variables.find(AsciiLower(name));
    return it == g_variables.end() ? nullptr : &it->second;
}

// %NAME% replaced by the value of NAME; an unknown name and a lone % stay as written.
std::u16string Expand(std::u16string_view text) {
    // Example with USERNAME=bob: "a%USERNAME%b%" gives "abobb%". "%%" and an unknown "%X%" stay as
    // written. A replacement value is not expanded again.
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(u'%', i);
        if (open == std::u16string_view::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open - i);
        const std::size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            out += text.substr(open);
            break;
        }
        const std::u16string_view name = text.substr(open + 1, close - open - 1);
        const Variable* variable = name.empty() ? nullptr : Find(name);
        out +=
            variable ? std::u16string_view(variable->value) : text.substr(open, close - open + 1);
        // Scanning resumes after the closing %, so that % never opens the next name.
        i = close + 1;
    }
    return out;
}

// The variables of a registry key, as Windows applies them at log-on: plain strings first,
// then the expandable ones, expanded with what is known by then.
void PutRegistryVariables(HKEY root, std::u16string_view subKey) {
    // A key that does not open adds nothing. Enumeration stops at the first index that does not
    // succeed, and value types other than the two string types are ignored. Expandable values are
    // put after all plain strings of the key, in enumeration order, so each one can refer to the
    // plain strings and to expandable values put before it.
    UniqueHKey key;
    if (RegOpenKeyExW(root, subKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return;
    std::vector<std::pair<std::u16string, std::u16string>> expandable;
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    for (DWORD i = 0; RegEnumValueW(key.Get(), i, &name, &type, &data) == ERROR_SUCCESS; ++i) {
        if (type == REG_SZ) Put(name, DecodeRegString(data));
        if (type == REG_EXPAND_SZ) expandable.emplace_back(name, DecodeRegString(data));
    }
    for (const auto& [n, value] : expandable) Put(n, Expand(value));
}

// The order decides precedence. The Session Manager values come after SystemDrive and SystemRoot
// so that they can expand them. The fixed values after them overwrite any of the same name. The
// user's Environment key comes last, so its values override all the others.
void PutImageVariables(const MachineImage& image) {
    const WindowsLayout l = LayoutOf(image.Windows(), image.Arch(), image.UserName());
    const bool xp = image.Windows() == WindowsRelease::XP;
    const bool x64 = image.Arch() == Architecture::X64;
    const bool wow64 = ProcessRunsUnderWow64();

    Put(u"SystemDrive", u"C:");
    Put(u"SystemRoot", l.windows);
    PutRegistryVariables(HKEY_LOCAL_MACHINE,
                         u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
    Put(u"ALLUSERSPROFILE", l.programData);
    if (!xp) {
        Put(u"ProgramData", l.programData);
        Put(u"PUBLIC", l.publicProfile);
        Put(u"LOCALAPPDATA", l.localAppData);
    }
    Put(u"USERPROFILE", l.profile);
    Put(u"APPDATA", l.appData);
    Put(u"HOMEDRIVE", u"C:");
    // Drops the first two characters, so a profile of "C:\Users\bob" gives "\Users\bob".
    Put(u"HOMEPATH", l.profile.substr(2));
    Put(u"USERNAME", image.UserName());
    Put(u"USERDOMAIN", image.ComputerName());
    Put(u"COMPUTERNAME", image.ComputerName());
    Put(u"LOGONSERVER", u"\\\\" + image.ComputerName());
    const std::u16string& programFiles = wow64 ? l.programFilesX86 : l.programFiles;
    Put(u"ProgramFiles", programFiles);
    Put(u"CommonProgramFiles", programFiles + u"\\Common Files");
    if (x64) {
        Put(u"ProgramFiles(x86)", l.programFilesX86);
        Put(u"CommonProgramFiles(x86)", l.programFilesX86 + u"\\Common Files");
        if (!xp) {
            Put(u"ProgramW6432", l.programFiles);
            Put(u"CommonProgramW6432", l.programFiles + u"\\Common Files");
        }
    }
    // AMD64 is reported only for an x64 image in a process not under WOW64. A WOW64 process sees
    // x86 and finds AMD64 in PROCESSOR_ARCHITEW6432.
    Put(u"PROCESSOR_ARCHITECTURE", x64 && !wow64 ? u"AMD64" : u"x86");
    if (wow64) Put(u"PROCESSOR_ARCHITEW6432", u"AMD64");
    PutRegistryVariables(HKEY_CURRENT_USER, u"Environment");
}

// The image's variables, then those of the Linux environment that the image does not define
// (so that a variable set by a parent process, such as AppPath, reaches its children).
void SeedLocked() {
    // The caller must hold g_mutex. Only the first call after start or after ReseedEnvironment
    // does any work. Without a current image, only the Linux environment is taken.
    if (g_seeded) return;
    g_seeded = true;
    if (const MachineImage* image = TryCurrentMachine()) PutImageVariables(*image);
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::u16string text = Utf8ToUtf16(*entry);
        // The search for '=' starts at index 1, so a name that begins with '=' keeps it: "=C:=C:\"
        // gives the name "=C:". An entry with no later '=' is skipped.
        const auto equals = text.find(u'=', 1);
        if (equals == std::u16string::npos) continue;
        const std::u16string name = text.substr(0, equals);
        // Find ignores case, so an image variable wins over a Linux entry of any spelling.
        if (!Find(name)) Put(name, text.substr(equals + 1));
    }
}

// The name becomes a Linux environment name, where '=' would split the entry.
bool ValidName(std::u16string_view name) {
    return !name.empty() && name.find(u'=') == std::u16string_view::npos;
}

// Removes a spelling of the name that differs from the one about to be set.
void UnsetOtherSpelling(std::u16string_view name) {
    // The Linux environment is case-sensitive. Setting "PATH" after "Path" would otherwise leave
    // both entries for child processes.
    if (const Variable* old = Find(name); old && old->name != name) {
        ::unsetenv(Utf16ToUtf8(old->name).c_str());
    }
}

// The folder of a CSIDL in the image, or empty for one this machine does not know.
std::u16string SpecialFolder(const MachineImage& image, int csidl) {
    // The caller passes only the low byte of the CSIDL.
    const WindowsLayout l = LayoutOf(image.Windows(), image.Arch(), image.UserName());
    const bool x64 = image.Arch() == Architecture::X64;
    switch (csidl) {
        case CSIDL_APPDATA:
            return l.appData;
        case CSIDL_LOCAL_APPDATA:
            return l.localAppData;
        case CSIDL_INTERNET_CACHE:
            return l.internetCache;
        case CSIDL_COOKIES:
            return l.cookies;
        case CSIDL_HISTORY:
            return l.history;
        case CSIDL_COMMON_APPDATA:
            return l.commonAppData;
        case CSIDL_WINDOWS:
            return l.windows;
        case CSIDL_SYSTEM:
            return l.system32;
        case CSIDL_SYSTEMX86:
            // On an x64 image this is SysWOW64; on x86 it is System32.
            return x64 ? l.sysWow64 : l.system32;
        case CSIDL_PROGRAM_FILES:
            return ProcessRunsUnderWow64() ? l.programFilesX86 : l.programFiles;
        case CSIDL_PROFILE:
            return l.profile;
        default:
            return {};
    }
}

}  // namespace

// Only the map is cleared. Values set earlier through SetEnvironmentVariableW remain in the Linux
// environment, so the next seeding takes them back for any name the image does not define.
void ReseedEnvironment() {
    std::lock_guard lock(g_mutex);
    g_variables.clear();
    g_seeded = false;
}

BOOL SetEnvironmentVariableW(std::u16string_view name, std::u16string_view value) {
    if (!ValidName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(g_mutex);
    // Seeding first matters. Otherwise a later first seeding would overwrite this value with the
    // image's value of the same name.
    SeedLocked();
    UnsetOtherSpelling(name);
    Put(name, value);
    ::setenv(Utf16ToUtf8(name).c_str(), Utf16ToUtf8(value).c_str(), 1);
    return TRUE;
}

BOOL SetEnvironmentVariableW(std::u16string_view name, std::nullptr_t) {
    if (!ValidName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(g_mutex);
    SeedLocked();
    UnsetOtherSpelling(name);
    // Erasing by the lowered key removes the variable whatever its stored spelling.
    g_variables.erase(AsciiLower(name));
    ::unsetenv(Utf16ToUtf8(name).c_str());
    return TRUE;
}

bool GetEnvironmentVariableW(std::u16string_view name, std::u16string* value) {
    std::lock_guard lock(g_mutex);
    SeedLocked();
    const Variable* variable = Find(name);
    if (!variable) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return false;
    }
    // value may be null, which only tests whether the variable exists.
    if (value) *value = variable->value;
    return true;
}

DWORD ExpandEnvironmentStringsW(std::u16string_view source, std::u16string* out, DWORD capacity) {
    std::u16string expanded;
    {
        std::lock_guard lock(g_mutex);
        SeedLocked();
        expanded = Expand(source);
    }
    // needed counts the terminator. An expansion to "C:\Windows" (10 characters) returns 11, and
    // out is written only when capacity is at least 11; otherwise out is left untouched.
    const auto needed = static_cast<DWORD>(expanded.size() + 1);
    if (out && capacity >= needed) *out = std::move(expanded);
    return needed;
}

DWORD GetModuleFileNameW(std::u16string* path) {
    std::error_code ec;
    // /proc/self/exe links to the running executable, and ToWindowsPath maps that Linux path to
    // its Windows form.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !path) {
        SetLastError(ec ? Win32ErrorFromErrno(ec.value()) : ERROR_INVALID_PARAMETER);
        return 0;
    }
    *path = ToWindowsPath(exe.string());
    // The returned length excludes any terminator.
    return static_cast<DWORD>(path->size());
}

DWORD GetTempPathW(std::u16string* path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string folder;
    // The first defined variable wins, even an empty one. A failed lookup leaves folder unchanged,
    // though it sets ERROR_ENVVAR_NOT_FOUND as the last error. If none is defined, the result is
    // "\".
    for (const auto* name : {u"TMP", u"TEMP", u"USERPROFILE", u"SystemRoot"}) {
        if (GetEnvironmentVariableW(name, &folder)) break;
    }
    // "C:\Temp" becomes "C:\Temp\" and the call returns 8. A folder already ending in a backslash
    // is left as it is.
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    *path = std::move(folder);
    return static_cast<DWORD>(path->size());
}

BOOL SHGetSpecialFolderPathW(std::u16string* path, int csidl, BOOL create) {
    const MachineImage* image = TryCurrentMachine();
    if (!path || !image) {
        SetLastError(path ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Either create or the CSIDL_FLAG_CREATE bit asks for creation. The low byte selects the
    // folder, so 0x801A means APPDATA with creation.
    const bool creating = create || (csidl & CSIDL_FLAG_CREATE);
    const std::u16string folder = SpecialFolder(*image, csidl & 0xFF);
    if (folder.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ResolvedPath resolved;
    if (const DWORD rc = ResolveWindowsPath(folder, &resolved); rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return FALSE;
    }
    std::error_code ec;
    // Creation errors land in ec and are not checked; only the is_directory test decides the
    // result.
    if (creating) std::filesystem::create_directories(resolved.linuxPath, ec);
    if (!std::filesystem::is_directory(resolved.linuxPath, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    *path = folder;
    return TRUE;
}

}  // namespace Quarvel::Platform
