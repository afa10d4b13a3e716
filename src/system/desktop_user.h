// The user whose desktop session the program shows on. A program that runs as root starts the
// browser and other un-elevated children as this user.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace Quarvel::System {

struct DesktopUser {
    uid_t uid = 0;
    gid_t gid = 0;
};

// Where the desktop user is found, in this order: the user that sudo or pkexec ran the program
// for (SUDO_UID with SUDO_GID, PKEXEC_UID), then the owner of the local X display's socket
// (DISPLAY), then the owner of the Wayland socket (WAYLAND_DISPLAY, relative to
// XDG_RUNTIME_DIR). Empty texts are not looked at.
struct DesktopUserSources {
    std::string sudoUid;
    std::string sudoGid;
    std::string pkexecUid;
    std::string display;
    std::string waylandDisplay;
    std::string xdgRuntimeDir;
    std::filesystem::path x11SocketDir = "/tmp/.X11-unix";

    static DesktopUserSources FromEnvironment();
};

// The first source that names a user; the group is SUDO_GID or the user's primary group. None
// when no source names one.
std::optional<DesktopUser> FindDesktopUser(const DesktopUserSources& sources);

}  // namespace Quarvel::System
