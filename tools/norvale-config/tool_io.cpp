/*
 * Reads whole inputs and writes outputs through POSIX file descriptors. ReadInput takes "-" as
 * standard input and WriteOutput writes to standard output. WriteNewFile creates a file
 * exclusively, forces its mode, then writes and closes it; on any later failure it unlinks the
 * file, so no partial file stays behind. FileDescriptor closes on every return, and ReadAll and
 * WriteAll retry on EINTR and loop over short reads and writes.
 */
#include "tool_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Quarvel::ConfigTool {
namespace {

// Owns one descriptor and cannot be copied, so that the descriptor is closed exactly once.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now so that a failing close (a full disk on some file systems) is seen.
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

bool ReadAll(int fd, std::string& bytes) {
    bytes.clear();
    // Reads in 64 KiB chunks, appending each one, until read returns 0 at end of file.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A short write leaves the rest for the next pass: with 10 bytes and n = 4, four are
        // dropped and the other 6 are written again.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool ReadInput(const std::string& path, std::string& bytes, std::string& error) {
    if (path == "-") {
        if (ReadAll(STDIN_FILENO, bytes)) return true;
        // errno is the value left by the failing read.
        error = std::string("standard input: ") + std::strerror(errno);
        return false;
    }
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // errno comes from whichever call failed, open or read.
    if (file.Get() < 0 || !ReadAll(file.Get(), bytes)) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WriteNewFile(const std::string& path, std::string_view bytes, unsigned mode,
                  std::string& error) {
    // O_EXCL makes open fail with EEXIST when the path exists, so an existing file is never
    // replaced.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file.Get() < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // The process umask must not change the mode of a private key file.
    if (::fchmod(file.Get(), mode) != 0 || !WriteAll(file.Get(), bytes) || !file.Close()) {
        // Any failure after creation, a failing close included, removes the file this call made;
        // errno is read into error before unlink can change it.
        error = path + ": " + std::strerror(errno);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool WriteOutput(std::string_view bytes) {
    return WriteAll(STDOUT_FILENO, bytes);
}

}  // namespace Quarvel::ConfigTool
