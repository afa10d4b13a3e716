/*
 * Works out which local user owns the desktop session by trying sources in a fixed order. The
 * order is the numeric ids left by sudo or pkexec, then the owner of the local X display's socket,
 * then the owner of the Wayland socket. FromEnvironment copies the environment variables into a
 * DesktopUserSources, and FindDesktopUser reads only that struct, so a caller can also fill it
 * directly, including x11SocketDir. Ids count only as whole decimal numbers. The group is SUDO_GID
 * when it parses, else the user's primary group from the password database.
 */
#include "system/desktop_user.h"

#include <pwd.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace Quarvel::System {

namespace {

// An unset variable reads as empty, which every later check treats as absent.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A whole decimal id; none for anything else.
std::optional<unsigned> ParseId(std::string_view text) {
    // from_chars stops at the first non-digit, so the end check rejects "12a". A sign or leading
    // space fails at once, and a value beyond unsigned fails with an error code. Example: "1000"
    // gives 1000, while "" and "1000 " give none.
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<gid_t> PrimaryGroup(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    // A fixed 16384-byte buffer. An entry needing more makes getpwuid_r fail, and the user then
    // counts as unknown.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return std::nullopt;
    }
    return found->pw_gid;
}

std::optional<DesktopUser> UserWithPrimaryGroup(uid_t uid) {
    const std::optional<gid_t> gid = PrimaryGroup(uid);
    if (!gid) return std::nullopt;
    return DesktopUser{uid, *gid};
}

std::optional<DesktopUser> SocketOwner(const std::filesystem::path& socket) {
    struct stat st {};
    // lstat does not follow a symlink, so a link in the socket's place is refused rather than
    // taken as its target's owner.
    if (::lstat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    return UserWithPrimaryGroup(st.st_uid);
}

// The socket of a local X display (":0", ":1.0", "unix:0"); none for a display on another host.
std::optional<std::filesystem::path> X11Socket(const std::string& display,
                                               const std::filesystem::path& dir) {
    // The last colon separates host from display number. Example: ":1.0" gives an empty host,
    // number "1" and dir/X1, "unix:0" gives dir/X0, and "remote:0" gives none.
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string_view host = std::string_view(display).substr(0, colon);
    if (!host.empty() && host != "unix") return std::nullopt;
    std::string_view number = std::string_view(display).substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (!ParseId(number)) return std::nullopt;
    return dir / ("X" + std::string(number));
}

}  // namespace

DesktopUserSources DesktopUserSources::FromEnvironment() {
    DesktopUserSources sources;
    sources.sudoUid = Env("SUDO_UID");
    sources.sudoGid = Env("SUDO_GID");
    sources.pkexecUid = Env("PKEXEC_UID");
    sources.display = Env("DISPLAY");
    sources.waylandDisplay = Env("WAYLAND_DISPLAY");
    sources.xdgRuntimeDir = Env("XDG_RUNTIME_DIR");
    return sources;
}

std::optional<DesktopUser> FindDesktopUser(const DesktopUserSources& sources) {
    if (const auto uid = ParseId(sources.sudoUid)) {
        // A numeric SUDO_UID with an unusable SUDO_GID still counts when the password database
        // knows the uid. If the database does not know it, the search falls through to pkexec.
        if (const auto gid = ParseId(sources.sudoGid)) return DesktopUser{*uid, *gid};
        if (auto user = UserWithPrimaryGroup(*uid)) return user;
    }
    if (const auto uid = ParseId(sources.pkexecUid)) {
        if (auto user = UserWithPrimaryGroup(*uid)) return user;
    }
    if (!sources.display.empty()) {
        if (const auto socket = X11Socket(sources.display, sources.x11SocketDir)) {
            if (auto user = SocketOwner(*socket)) return user;
        }
    }
    if (!sources.waylandDisplay.empty()) {
        std::filesystem::path socket = sources.waylandDisplay;
        // A relative WAYLAND_DISPLAY with no XDG_RUNTIME_DIR becomes an empty path and is skipped,
        // never resolved against the current directory.
        if (socket.is_relative()) {
            socket = sources.xdgRuntimeDir.empty()
                         ? std::filesystem::path()
                         : std::filesystem::path(sources.xdgRuntimeDir) / socket;
        }
        if (!socket.empty()) {
            if (auto user = SocketOwner(socket)) return user;
        }
    }
    return std::nullopt;
}

}  // namespace Quarvel::System
