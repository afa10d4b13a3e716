// Finding the desktop user that un-elevated children run as.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "system/desktop_user.h"

namespace Quarvel::System {
namespace {

namespace fs = std::filesystem;

// Owner given to the test sockets when the test runs as root, so the user found from a socket
// differs from the test's own uid.
constexpr uid_t kNobody = 65534;

// Each test gets a fresh temporary folder holding an X socket X11/X7 and a Wayland socket
// run/wayland-1, both owned by owner_.
class DesktopUserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the array must be writable and holds the real
        // folder name afterwards.
        char pattern[] = "/tmp/norvale-desktop-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Sockets of another user when the test may make them, else the test's own.
        owner_ = ::geteuid() == 0 ? kNobody : ::geteuid();
        // X7 is the socket that display ":7" names; a display of ":8" finds no socket here.
        MakeSocket(dir_ / "X11" / "X7");
        MakeSocket(dir_ / "run" / "wayland-1");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // bind creates the socket file, and closing the descriptor leaves that file on disk, which is
    // all the lookup examines; only root may chown a file to another user.
    void MakeSocket(const fs::path& path) {
        fs::create_directories(path.parent_path());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most size - 1 bytes into the zeroed address keeps a terminating zero; a
        // longer path would be cut short.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), owner_, owner_), 0);
        }
    }

    // Only the X11 socket folder is set, so each case adds just the source it tests.
    DesktopUserSources Sources() const {
        DesktopUserSources sources;
        sources.x11SocketDir = dir_ / "X11";
        return sources;
    }

    fs::path dir_;
    uid_t owner_ = 0;
};

// Earlier sources win, and a source that does not parse or point at a socket yields to the next
// one.
TEST_F(DesktopUserTest, SourcesInTheirOrder) {
    struct Case {
        const char* name;
        DesktopUserSources sources;
        std::optional<uid_t> uid;
        std::optional<gid_t> gid;
    };
    // Copies the base sources and applies the case's change to the copy.
    auto with = [this](auto change) {
        DesktopUserSources s = Sources();
        change(s);
        return s;
    };
    const std::string runtime = (dir_ / "run").string();
    const Case cases[] = {
        {"sudo with its group", with([](auto& s) {
             // sudo decides even though display ":7" would also match, and the gid comes from
             // sudoGid.
             s.sudoUid = "1234";
             s.sudoGid = "99";
             s.display = ":7";
         }),
         1234, 99},
        {"sudo without group takes the user's own", with([](auto& s) { s.sudoUid = "0"; }), 0, 0},
        {"pkexec", with([](auto& s) { s.pkexecUid = "65534"; }), 65534, 65534},
        {"a damaged id is no source", with([](auto& s) {
             // "12x" and "-1" are rejected as ids, so the display ":7" decides: uid owner_, with
             // the gid left unchecked.
             s.sudoUid = "12x";
             s.pkexecUid = "-1";
             s.display = ":7";
         }),
         owner_, std::nullopt},
        {"x display with screen", with([](auto& s) { s.display = ":7.0"; }), owner_, std::nullopt},
        {"x display on unix", with([](auto& s) { s.display = "unix:7"; }), owner_, std::nullopt},
        {"x display without socket", with([](auto& s) { s.display = ":8"; }), std::nullopt,
         std::nullopt},
        {"x display of another host", with([](auto& s) { s.display = "far:7"; }), std::nullopt,
         std::nullopt},
        {"wayland in the runtime folder", with([&](auto& s) {
             // A bare Wayland name is looked up inside the runtime folder; without that folder it
             // finds nothing.
             s.waylandDisplay = "wayland-1";
             s.xdgRuntimeDir = runtime;
         }),
         owner_, std::nullopt},
        {"wayland by full path", with([&](auto& s) { s.waylandDisplay = runtime + "/wayland-1"; }),
         owner_, std::nullopt},
        {"wayland without runtime folder", with([](auto& s) { s.waylandDisplay = "wayland-1"; }),
         std::nullopt, std::nullopt},
        {"nothing", Sources(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<DesktopUser> user = FindDesktopUser(c.sources);
        // An ASSERT here ends the whole test at the first case whose presence is wrong, naming
        // that case.
        ASSERT_EQ(user.has_value(), c.uid.has_value()) << c.name;
        if (!user) continue;
        EXPECT_EQ(user->uid, *c.uid) << c.name;
        // Cases found through a socket give no gid, so only the sudo and pkexec cases check it.
        if (c.gid) {
            EXPECT_EQ(user->gid, *c.gid) << c.name;
        }
    }
}

}  // namespace
}  // namespace Quarvel::System
