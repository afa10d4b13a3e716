/*
 * Emulates named Win32 mutexes with flock locks on per-user files. CreateMutexW maps the name to a
 * file in a private lock folder, opens it and tries an exclusive non-blocking lock. The returned
 * MutexObject owns the descriptor, so closing the handle or ending the process frees the name.
 */
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/last_error.h"
#include "common/text_convert.h"

namespace Quarvel::Platform {

namespace {

class MutexObject : public KernelObject {
public:
    explicit MutexObject(int fd) : fd_(fd) {}
    // Closing the descriptor releases the lock if this handle was the one that got it.
    ~MutexObject() override { ::close(fd_); }

private:
    int fd_;
};

// The user's private folder for lock files: $XDG_RUNTIME_DIR, else /tmp/norvale-<uid>.
// A folder that is not ours or open to others is refused, so that another user cannot
// hold or fake our names.
bool LockFolder(std::string& folder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string base = (runtime && *runtime) ? std::string(runtime)
                                                   : "/tmp/norvale-" + std::to_string(::getuid());
    folder = base + "/norvale-locks";
    for (const std::string& dir : {base, folder}) {
        // Both the base and its lock subfolder are made with mode 0700; an existing one is
        // accepted only after the checks below.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
        struct stat st {};
        // lstat is used rather than stat, so a symlink standing in for the folder fails the
        // directory test.
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        if (st.st_uid != ::getuid() || (st.st_mode & 0077) != 0) {
            errno = EACCES;
            return false;
        }
    }
    return true;
}

// A file name for any mutex name: letters and digits stay, everything else is hex-escaped.
std::string LockFileName(std::u16string_view name) {
    std::string out;
    static const char* hex = "0123456789abcdef";
    for (char16_t c : name) {
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
            c == u'-') {
            out += static_cast<char>(c);
        } else {
            out += '_';
            // A '_' is followed by four lowercase hex digits, so "Global\App" becomes
            // Global_005cApp.lock; '_' is escaped too, which keeps distinct names distinct.
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
        }
    }
    return out + ".lock";
}

}  // namespace

HANDLE CreateMutexW(const void*, BOOL, std::u16string_view name) {
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::string folder;
    if (!LockFolder(folder)) {
        SetLastError(Win32ErrorFromErrno(errno));
        return nullptr;
    }
    const std::string path = folder + "/" + LockFileName(name);
    // O_NOFOLLOW refuses a symlink placed where the lock file should be; the file stays after
    // close, and only the lock marks the name as held.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return nullptr;
    }
    // The lock is non-blocking: the first handle to a name holds it, and later handles are still
    // returned but only report ERROR_ALREADY_EXISTS.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        SetLastError(ERROR_SUCCESS);
    } else if (errno == EWOULDBLOCK) {
        SetLastError(ERROR_ALREADY_EXISTS);
    } else {
        const DWORD error = Win32ErrorFromErrno(errno);
        ::close(fd);
        SetLastError(error);
        return nullptr;
    }
    return new MutexObject(fd);
}

}  // namespace Quarvel::Platform
