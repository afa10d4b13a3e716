/*
 * Maps Windows paths onto the Linux file system and back. Resolve parses a path: it strips
 * \\?\-style prefixes, takes a missing drive or relative start from the current directory, and
 * resolves . and ... It can then apply WOW64 System32 redirection and walks the parts, rooting C:
 * at the image's drive_c folder and Z: at /. Each component is matched to the disk without regard
 * to case until one is missing. ToWindowsPath goes the other way, giving C: for paths inside
 * drive_c and Z: for all others.
 */
#include "platform/path_mapping.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "common/text_convert.h"
#include "platform/file_api.h"
#include "platform/machine_image.h"

namespace Quarvel::Platform {

namespace {

namespace fs = std::filesystem;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool IsValidName(std::u16string_view name) {
    for (char16_t c : name) {
        if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' ||
            c == u'?' || c == u'*') {
            return false;
        }
    }
    return true;
}

// A Windows path split into drive letter and components, "." and ".." resolved.
struct ParsedPath {
    char16_t drive = 0;
    std::vector<std::u16string> parts;
};

std::vector<std::u16string> SplitComponents(std::u16string_view text) {
    std::vector<std::u16string> parts;
    std::u16string current;
    for (char16_t c : text) {
        if (IsSeparator(c)) {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

// The current directory as a parsed Windows path.
ParsedPath CurrentDirectory() {
    std::error_code ec;
    const std::u16string cwd = ToWindowsPath(fs::current_path(ec).string());
    return {cwd[0], SplitComponents(std::u16string_view(cwd).substr(2))};
}

DWORD ParseWindowsPath(std::u16string_view path, ParsedPath* out) {
    for (std::u16string_view prefix : {u"\\\\?\\", u"\\??\\", u"//?/"}) {
        if (path.substr(0, prefix.size()) == prefix) {
            path.remove_prefix(prefix.size());
            break;
        }
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        return ERROR_PATH_NOT_FOUND;  // a network share
    }
    ParsedPath parsed;
    std::u16string_view rest = path;
    if (path.size() >= 2 && path[1] == u':') {
        const char16_t letter = path[0];
        if (!((letter >= u'a' && letter <= u'z') || (letter >= u'A' && letter <= u'Z'))) {
            return ERROR_INVALID_NAME;
        }
        // Clearing bit 0x20 upper-cases an ASCII letter, so 'c' (0x63) becomes 'C' (0x43).
        parsed.drive = static_cast<char16_t>(letter & ~0x20);
        rest = path.substr(2);
    } else {
        // A path without a drive is taken from the current directory, as Windows does.
        const ParsedPath cwd = CurrentDirectory();
        parsed.drive = cwd.drive;
        // Only a path without a leading separator keeps the current directory's parts; "\foo"
        // starts at the root of the current drive.
        if (rest.empty() || !IsSeparator(rest[0])) parsed.parts = cwd.parts;
    }
    for (auto& part : SplitComponents(rest)) {
        if (part == u".") continue;
        if (part == u"..") {
            // A '..' at the root is dropped, so C:\..\x gives C:\x.
            if (!parsed.parts.empty()) parsed.parts.pop_back();
            continue;
        }
        if (!IsValidName(part)) return ERROR_INVALID_NAME;
        parsed.parts.push_back(std::move(part));
    }
    *out = std::move(parsed);
    return ERROR_SUCCESS;
}

// System32 folders that WOW64 leaves alone.
bool IsExemptFromRedirection(const std::vector<std::u16string>& parts, bool xp) {
    // parts[0] is Windows and parts[1] is System32, so parts[2] is the folder checked;
    // C:\Windows\System32\drivers\etc\hosts is not redirected.
    if (parts.size() < 3) return false;
    for (std::u16string_view name : {u"catroot", u"catroot2", u"logfiles", u"spool"}) {
        if (EqualsNoCase(parts[2], name)) return true;
    }
    if (!xp && EqualsNoCase(parts[2], u"driverstore")) return true;
    return parts.size() >= 4 && EqualsNoCase(parts[2], u"drivers") &&
           EqualsNoCase(parts[3], u"etc");
}

void RedirectForWow64(ParsedPath& path) {
    if (path.drive != u'C' || path.parts.size() < 2 || !EqualsNoCase(path.parts[0], u"windows")) {
        return;
    }
    // Redirection applies only while the calling thread has it on; on XP there is no Sysnative
    // alias and driverstore is not exempt.
    if (!Wow64FsRedirectionEnabled()) return;
    const MachineImage* image = TryCurrentMachine();
    const bool xp = image && image->Windows() == WindowsRelease::XP;
    if (EqualsNoCase(path.parts[1], u"system32") && !IsExemptFromRedirection(path.parts, xp)) {
        path.parts[1] = u"SysWOW64";
    } else if (!xp && EqualsNoCase(path.parts[1], u"sysnative")) {
        path.parts[1] = u"System32";
    }
}

// The entry of dir whose name equals name without regard to case; an exact match first.
bool FindEntry(const std::string& dir, std::u16string_view name, std::string* found) {
    const std::string exact = Utf16ToUtf8(name);
    struct stat st {};
    // The exact name is tried first with lstat, which skips reading the directory when the case
    // already matches; a symlink entry counts as found.
    if (::lstat((dir + "/" + exact).c_str(), &st) == 0) {
        *found = exact;
        return true;
    }
    std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
    if (!handle) return false;
    while (const dirent* entry = ::readdir(handle.get())) {
        // When several entries differ only in case, the first match in readdir order wins.
        if (EqualsNoCase(Utf8ToUtf16(entry->d_name), name)) {
            *found = entry->d_name;
            return true;
        }
    }
    return false;
}

DWORD Resolve(std::u16string_view path, ResolvedPath* out, bool redirect) {
    ParsedPath parsed;
    if (const DWORD rc = ParseWindowsPath(path, &parsed); rc != ERROR_SUCCESS) return rc;
    if (redirect) RedirectForWow64(parsed);
    std::string linuxPath;
    if (parsed.drive == u'C') {
        const MachineImage* image = TryCurrentMachine();
        if (!image) return ERROR_PATH_NOT_FOUND;
        linuxPath = image->DriveC().string();
    } else if (parsed.drive != u'Z') {
        return ERROR_PATH_NOT_FOUND;
    }
    std::u16string windowsPath{parsed.drive, u':', u'\\'};
    bool searching = true;
    for (std::size_t i = 0; i < parsed.parts.size(); ++i) {
        const auto& part = parsed.parts[i];
        std::string name;
        // Once a component is missing, searching stays false and the later parts are appended as
        // given, so a file not yet created keeps its requested spelling.
        searching = searching && FindEntry(linuxPath.empty() ? "/" : linuxPath, part, &name);
        linuxPath += "/" + (searching ? name : Utf16ToUtf8(part));
        windowsPath += (i ? u"\\" : u"") + part;
    }
    if (linuxPath.empty()) linuxPath = "/";
    *out = {std::move(linuxPath), std::move(windowsPath)};
    return ERROR_SUCCESS;
}

}  // namespace

DWORD ResolveWindowsPath(std::u16string_view path, ResolvedPath* out) {
    return Resolve(path, out, true);
}

DWORD ResolveNativeWindowsPath(std::u16string_view path, ResolvedPath* out) {
    return Resolve(path, out, false);
}

std::string FileKeyOf(const std::string& linuxPath) {
    // The key is the path's Windows form, lowercased in ASCII, so paths that differ only in case
    // share one key.
    return Utf16ToUtf8(AsciiLower(ToWindowsPath(linuxPath)));
}

DWORD MissingFileError(const std::string& linuxPath) {
    const fs::path parent = fs::path(linuxPath).parent_path();
    struct stat st {};
    // The result is ERROR_FILE_NOT_FOUND when the parent folder exists, else ERROR_PATH_NOT_FOUND.
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                   : ERROR_PATH_NOT_FOUND;
}

std::optional<std::string> ToLinuxPath(std::u16string_view windowsPath) {
    ResolvedPath resolved;
    if (ResolveWindowsPath(windowsPath, &resolved) != ERROR_SUCCESS) return std::nullopt;
    return resolved.linuxPath;
}

std::u16string ToWindowsPath(std::string_view linuxPath) {
    const fs::path path = fs::path(linuxPath).lexically_normal();
    if (const MachineImage* image = TryCurrentMachine()) {
        const fs::path driveC = image->DriveC().lexically_normal();
        const fs::path relative = path.lexically_relative(driveC);
        // relative begins with ".." when the path lies outside drive_c; "." means drive_c itself,
        // which maps to C:\.
        if (!relative.empty() && *relative.begin() != "..") {
            std::u16string out = u"C:\\";
            if (relative != ".") {
                bool first = true;
                for (const auto& part : relative) {
                    out += (first ? u"" : u"\\") + Utf8ToUtf16(part.string());
                    first = false;
                }
            }
            return out;
        }
    }
    std::u16string out = u"Z:";
    for (const auto& part : path.relative_path()) {
        if (part.empty()) continue;
        out += u"\\" + Utf8ToUtf16(part.string());
    }
    // A Linux path with no components, such as /, becomes Z:\.
    return out.size() == 2 ? u"Z:\\" : out;
}

}  // namespace Quarvel::Platform
