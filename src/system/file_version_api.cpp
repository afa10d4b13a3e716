/*
 * Answers the Windows version calls from the host file system. A Windows path is resolved to a
 * Linux path, the file is opened, and ReadVersionResource extracts the version resource through a
 * pread-based byte source. GetFileVersionInfoSizeW and GetFileVersionInfoW each read the resource
 * afresh, so GetFileVersion reads the file twice. VerQueryValueW then locates only the fixed
 * record inside the caller's copy. Loading this unit also registers WriteImageSystemFiles as the
 * image file writer during static initialisation.
 */
#include "system/file_version_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/last_error.h"
#include "platform/image_defaults.h"
#include "platform/path_mapping.h"
#include "platform/unique_fd.h"
#include "system/image_system_files.h"
#include "system/pe_version_reader.h"

namespace Quarvel::System {

namespace {

// Every image created by a process that reads versions carries the files they are read from.
[[maybe_unused]] const bool kImageFilesHooked =
    (Platform::SetImageFileWriter(&WriteImageSystemFiles), true);

// Reads ranges of an open descriptor by offset without moving its file position. It does not close
// the descriptor.
class FileByteSource : public ByteSource {
  public:
    FileByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t count) const override {
        // Written as count > size_ - offset so that offset plus count cannot overflow. A range
        // ending exactly at size_ is allowed.
        if (offset > size_ || count > size_ - offset) return false;
        auto* to = static_cast<char*>(out);
        while (count > 0) {
            const ssize_t got = ::pread(fd_, to, count, static_cast<off_t>(offset));
            // Zero means the file ended early, for example when it shrank after fstat. The read
            // fails instead of looping.
            if (got <= 0) return false;
            to += got;
            offset += static_cast<std::uint64_t>(got);
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }

  private:
    int fd_;
    std::uint64_t size_;
};

// The version resource of a file of the machine, or the Win32 error.
DWORD ReadResource(std::u16string_view path, std::string* block) {
    Platform::ResolvedPath resolved;
    if (const DWORD rc = Platform::ResolveWindowsPath(path, &resolved); rc != ERROR_SUCCESS) {
        return rc;
    }
    const Platform::UniqueFd fd(::open(resolved.linuxPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        // A missing file gets the error MissingFileError picks for that path, and other errno
        // values are converted generically.
        return errno == ENOENT ? Platform::MissingFileError(resolved.linuxPath)
                               : Win32ErrorFromErrno(errno);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return Win32ErrorFromErrno(errno);
    // Only regular files are read; directories, devices and pipes report access denied.
    if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
    return ReadVersionResource(FileByteSource(fd.Get(), static_cast<std::uint64_t>(st.st_size)),
                               block);
}

// The first two bytes of a version block hold its total length in host byte order. memcpy avoids
// an unaligned read.
std::uint16_t BlockLength(const void* block) {
    std::uint16_t length = 0;
    std::memcpy(&length, block, sizeof length);
    return length;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(std::u16string_view path, DWORD* handle) {
    if (handle) *handle = 0;
    std::string block;
    if (const DWORD rc = ReadResource(path, &block); rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return 0;
    }
    // The last error is cleared on success, so a stale code from an earlier call is not left
    // behind.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoW(std::u16string_view path, DWORD, DWORD length, void* data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string block;
    if (const DWORD rc = ReadResource(path, &block); rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return FALSE;
    }
    // The block states its own length; it never reaches past what the caller received.
    const std::size_t copied = std::min<std::size_t>(length, block.size());
    // A block with fewer than two bytes, or one whose length field claims more than it holds, is
    // refused before anything is copied.
    if (copied < 2 || BlockLength(block.data()) > block.size()) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::memcpy(data, block.data(), copied);
    // When the caller's buffer is smaller than the block, the stored length is cut to what was
    // copied, so parsing data stays inside it. Example: a 600-byte block copied into 400 bytes
    // gets 400 in its first word.
    if (BlockLength(data) > copied) {
        const auto cut = static_cast<std::uint16_t>(copied);
        std::memcpy(data, &cut, sizeof cut);
    }
    return TRUE;
}

BOOL VerQueryValueW(const void* block, std::u16string_view subBlock, const void** buffer,
                    std::uint32_t* length) {
    if (!block || !buffer || subBlock != u"\\") return FALSE;
    // The view is bounded by the block's own length, which GetFileVersionInfoW has already cut to
    // the copied size.
    const std::string_view bytes(static_cast<const char*>(block), BlockLength(block));
    if (!FindFixedFileInfo(bytes, nullptr)) return FALSE;
    *buffer = static_cast<const char*>(block) + kFixedFileInfoOffset;
    if (length) *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

bool GetFileVersion(std::u16string_view path, VS_FIXEDFILEINFO* info) {
    DWORD handle = 0;
    // handle comes back as 0 and is only passed on, since GetFileVersionInfoW ignores that
    // argument.
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return false;
    std::vector<std::uint8_t> data(size);
    const void* fixed = nullptr;
    std::uint32_t length = 0;
    if (!GetFileVersionInfoW(path, handle, size, data.data()) ||
        !VerQueryValueW(data.data(), u"\\", &fixed, &length)) {
        return false;
    }
    if (info) std::memcpy(info, fixed, sizeof(VS_FIXEDFILEINFO));
    return true;
}

}  // namespace Quarvel::System
