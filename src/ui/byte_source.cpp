/*
 * Implements the two byte sources: MemoryBytes reads from a view it does not own, and FileBytes
 * reads an open POSIX descriptor with pread, so a read never moves a file position. Both refuse
 * any range that does not lie wholly inside the size, checked with RangeInside so that offset plus
 * length cannot overflow.
 */
#include "ui/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/last_error.h"
#include "ui/byte_fields.h"

namespace Quarvel::UI {

bool MemoryBytes::Read(std::uint64_t offset, std::span<char> out) const {
    if (!RangeInside(offset, out.size(), bytes_.size())) return false;
    // memcpy is skipped for an empty span, whose data pointer may be null.
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
}

FileBytes::~FileBytes() {
    if (fd_ >= 0) ::close(fd_);
}

DWORD FileBytes::Open(const std::filesystem::path& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return Win32ErrorFromErrno(errno);
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return Win32ErrorFromErrno(errno);
    // Only regular files are accepted; anything else returns ERROR_ACCESS_DENIED, and the
    // descriptor stays open until the next Open or destruction.
    if (!S_ISREG(status.st_mode)) return ERROR_ACCESS_DENIED;
    size_ = static_cast<std::uint64_t>(status.st_size);
    return ERROR_SUCCESS;
}

bool FileBytes::Read(std::uint64_t offset, std::span<char> out) const {
    if (fd_ < 0 || !RangeInside(offset, out.size(), size_)) return false;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // A file cut short since it was opened ends the read as well.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace Quarvel::UI
