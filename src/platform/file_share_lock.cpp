/*
 * Carries Windows share modes across processes as open-file-description locks on single bytes at
 * kMarkerBase plus a marker number. A new handle first uses F_OFD_GETLK to look for markers held
 * by other descriptions that conflict with its access or sharing. It then takes read locks on its
 * own markers on a fresh descriptor, which the caller keeps in *lock for the handle's life.
 */
#include "platform/file_share_lock.h"

#include <fcntl.h>

#include <cstdint>

#include "platform/file_api.h"

namespace Quarvel::Platform {

namespace {

// Adding the largest marker, 4, stays below the off_t maximum.
constexpr off_t kMarkerBase = static_cast<off_t>(0x7FFFFFFFFFFF0000LL);

enum Marker : off_t {
    kDeniesRead = 0,
    kDeniesWrite = 1,
    kDeniesDelete = 2,
    kReads = 3,
    kWrites = 4,
};

struct flock MarkerLock(short type, Marker marker) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kMarkerBase + marker;
    lock.l_len = 1;
    return lock;
}

// Whether any other open file description holds a lock on the marker.
bool Held(int fd, Marker marker) {
    // Asking with a write lock reports any lock another description holds. The locks of fd's own
    // description never conflict, so the check does not see them. A failed query counts as not
    // held.
    struct flock lock = MarkerLock(F_WRLCK, marker);
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

bool Take(int fd, Marker marker) {
    // Read locks are shared, so any number of handles can hold the same marker at once.
    struct flock lock = MarkerLock(F_RDLCK, marker);
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

DWORD AcquireShareLock(const std::string& linuxPath, bool read, bool write, DWORD shareMode,
                       UniqueFd* lock) {
    UniqueFd fd(::open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC));
    // A file this process may not read cannot carry markers; it is then opened unchecked.
    if (!fd.Valid()) return ERROR_SUCCESS;
    const bool sharesRead = shareMode & FILE_SHARE_READ;
    const bool sharesWrite = shareMode & FILE_SHARE_WRITE;
    const bool sharesDelete = shareMode & FILE_SHARE_DELETE;
    if ((read && Held(fd.Get(), kDeniesRead)) || (write && Held(fd.Get(), kDeniesWrite)) ||
        (!sharesRead && Held(fd.Get(), kReads)) || (!sharesWrite && Held(fd.Get(), kWrites))) {
        return ERROR_SHARING_VIOLATION;
    }
    // Each term takes one marker and && stops at the first failure. Markers already taken stay on
    // fd, and closing fd when it leaves scope releases them.
    const bool taken = (sharesRead || Take(fd.Get(), kDeniesRead)) &&
                       (sharesWrite || Take(fd.Get(), kDeniesWrite)) &&
                       (sharesDelete || Take(fd.Get(), kDeniesDelete)) &&
                       (!read || Take(fd.Get(), kReads)) && (!write || Take(fd.Get(), kWrites));
    if (!taken) return ERROR_SHARING_VIOLATION;
    *lock = std::move(fd);
    return ERROR_SUCCESS;
}

bool FileDeleteRefused(const std::string& linuxPath) {
    UniqueFd fd(::open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.Valid() && Held(fd.Get(), kDeniesDelete);
}

}  // namespace Quarvel::Platform
