/*
 * Implements Win32 file calls over Linux descriptors. Each path is first mapped by
 * ResolveWindowsPath. Windows attributes live in a side store that AttributesOf reads and
 * StoreFileAttributes writes, and share modes are kept by a separate lock descriptor from
 * AcquireShareLock. CreateFileW returns a heap FileObject holding both descriptors and the granted
 * read and write rights, which ReadFile, WriteFile, GetFileSizeEx and FlushFileBuffers recover
 * through AsFile. CopyFileW is built from the public calls here.
 */
#include "platform/file_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "common/last_error.h"
#include "platform/file_attributes.h"
#include "platform/file_share_lock.h"
#include "platform/path_mapping.h"
#include "platform/unique_fd.h"

namespace Quarvel::Platform {

namespace {

constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD FILE_READ_DATA = 0x1;
constexpr DWORD FILE_WRITE_DATA = 0x2;
constexpr DWORD FILE_APPEND_DATA = 0x4;

std::atomic<unsigned> g_errorMode{0};

// Owns the data descriptor and the share-lock descriptor through UniqueFd. shareLock_ is never
// read here; holding it ties the lock descriptor to the handle's lifetime.
class FileObject : public KernelObject {
  public:
    FileObject(UniqueFd fd, UniqueFd shareLock, bool canRead, bool canWrite)
        : fd_(std::move(fd)),
          shareLock_(std::move(shareLock)),
          canRead_(canRead),
          canWrite_(canWrite) {}

    int Fd() const { return fd_.Get(); }
    bool CanRead() const { return canRead_; }
    bool CanWrite() const { return canWrite_; }

  private:
    UniqueFd fd_;
    UniqueFd shareLock_;
    bool canRead_;
    bool canWrite_;
};

FileObject* AsFile(HANDLE handle) {
    // dynamic_cast refuses valid handles of other KernelObject kinds. Both an invalid handle and
    // one of the wrong kind report ERROR_INVALID_HANDLE.
    FileObject* file = IsValidHandle(handle) ? dynamic_cast<FileObject*>(handle) : nullptr;
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

HANDLE FailHandle(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

DWORD ErrorOfOpen(int err, const std::string& linuxPath) {
    // ENOENT is refined by MissingFileError, which sees the path; every other errno is mapped
    // generically.
    return err == ENOENT ? MissingFileError(linuxPath) : Win32ErrorFromErrno(err);
}

// The attributes Windows reports for an existing entry.
DWORD AttributesOf(const std::string& linuxPath, bool directory) {
    // A directory always gets the directory bit plus any stored bits. A file with no stored entry
    // reports ARCHIVE, and a stored 0 reports NORMAL.
    const std::optional<DWORD> stored = LoadFileAttributes(linuxPath);
    if (directory) return FILE_ATTRIBUTE_DIRECTORY | stored.value_or(0);
    if (!stored) return FILE_ATTRIBUTE_ARCHIVE;
    return *stored == 0 ? FILE_ATTRIBUTE_NORMAL : *stored;
}

}  // namespace

HANDLE CreateFileW(std::u16string_view path, DWORD desiredAccess, DWORD shareMode,
                   DWORD creationDisposition, DWORD flagsAndAttributes) {
    // The check relies on the dispositions lying in the range from CREATE_NEW to
    // TRUNCATE_EXISTING.
    if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    // GENERIC_ALL grants both rights. FILE_APPEND_DATA counts as write, but the descriptor is not
    // opened with O_APPEND.
    const bool read = desiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
    const bool write =
        desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
    if (creationDisposition == TRUNCATE_EXISTING && !write) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    ResolvedPath resolved;
    if (const DWORD rc = ResolveWindowsPath(path, &resolved); rc != ERROR_SUCCESS) {
        return FailHandle(rc);
    }
    const std::string& file = resolved.linuxPath;
    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return FailHandle(ERROR_ACCESS_DENIED);
    if (exists && creationDisposition == CREATE_NEW) return FailHandle(ERROR_FILE_EXISTS);
    if (!exists &&
        (creationDisposition == OPEN_EXISTING || creationDisposition == TRUNCATE_EXISTING)) {
        return FailHandle(MissingFileError(file));
    }
    const bool truncate = exists && (creationDisposition == CREATE_ALWAYS ||
                                     creationDisposition == TRUNCATE_EXISTING);
    if (exists) {
        const DWORD current = AttributesOf(file, false);
        // A read-only file can still be opened for reading, but write access or truncation is
        // refused.
        if ((current & FILE_ATTRIBUTE_READONLY) && (write || truncate)) {
            return FailHandle(ERROR_ACCESS_DENIED);
        }
        // Overwriting a hidden or system file must name those attributes again.
        const DWORD guarded = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        // Example: an existing HIDDEN file with CREATE_ALWAYS and flagsAndAttributes 0 gives
        // HIDDEN & ~0, which is nonzero, so the call is denied. Passing FILE_ATTRIBUTE_HIDDEN lets
        // it through.
        if (creationDisposition == CREATE_ALWAYS &&
            (current & guarded & ~flagsAndAttributes) != 0) {
            return FailHandle(ERROR_ACCESS_DENIED);
        }
    }

    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    // O_CREAT is added only when stat found no file. O_EXCL on CREATE_NEW makes a file that
    // appeared after the stat fail the open instead of being reused.
    if (!exists) flags |= O_CREAT | (creationDisposition == CREATE_NEW ? O_EXCL : 0);
    UniqueFd fd(::open(file.c_str(), flags, 0666));
    if (!fd.Valid()) return FailHandle(ErrorOfOpen(errno, file));
    UniqueFd shareLock;
    if (const DWORD rc = AcquireShareLock(file, read, write, shareMode, &shareLock);
        rc != ERROR_SUCCESS) {
        return FailHandle(rc);
    }
    // Truncation happens only after the share lock is granted, so a refused open never empties the
    // file.
    if (truncate && ::ftruncate(fd.Get(), 0) != 0) return FailHandle(Win32ErrorFromErrno(errno));
    if (!exists || creationDisposition == CREATE_ALWAYS) {
        // Attributes are written only for a new file or for CREATE_ALWAYS, masked to the settable
        // bits with ARCHIVE added. OPEN_ALWAYS on an existing file keeps its attributes.
        StoreFileAttributes(
            file, (flagsAndAttributes & kSettableFileAttributes) | FILE_ATTRIBUTE_ARCHIVE, false);
    }
    const bool reopened =
        exists && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    // Success over an existing file with CREATE_ALWAYS or OPEN_ALWAYS reports
    // ERROR_ALREADY_EXISTS; every other success clears the last error.
    SetLastError(reopened ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return new FileObject(std::move(fd), std::move(shareLock), read, write);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    FileObject* f = AsFile(file);
    if (!f) return FALSE;
    if (!f->CanRead()) return Fail(ERROR_ACCESS_DENIED);
    DWORD done = 0;
    // Reads until the full count or end of file and retries on EINTR. A short count at end of file
    // still returns TRUE.
    while (done < bytesToRead) {
        const ssize_t n = ::read(f->Fd(), static_cast<char*>(buffer) + done, bytesToRead - done);
        if (n < 0 && errno == EINTR) continue;
        // Bytes read before an error are not reported, since *bytesRead stays 0.
        if (n < 0) return Fail(ERROR_READ_FAULT);
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (bytesRead) *bytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    FileObject* f = AsFile(file);
    if (!f) return FALSE;
    if (!f->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
    DWORD done = 0;
    // Repeats the write until every byte is written; a disk-full error maps to ERROR_DISK_FULL.
    while (done < bytesToWrite) {
        const ssize_t n =
            ::write(f->Fd(), static_cast<const char*>(buffer) + done, bytesToWrite - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
        done += static_cast<DWORD>(n);
    }
    if (bytesWritten) *bytesWritten = done;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
    std::int64_t size = 0;
    // On failure the last error comes from GetFileSizeEx, and *high is left unchanged.
    if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
    // Size 0x100000005 splits into low 5 and high 1. Size 0xFFFFFFFF gives a low part equal to
    // INVALID_FILE_SIZE.
    const auto low = static_cast<DWORD>(static_cast<std::uint64_t>(size) & 0xFFFFFFFFu);
    if (high) *high = static_cast<DWORD>(static_cast<std::uint64_t>(size) >> 32);
    // A real size whose low part looks like the failure value says so by a clear last error.
    if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
    return low;
}

BOOL GetFileSizeEx(HANDLE file, std::int64_t* size) {
    FileObject* f = AsFile(file);
    if (!f) return FALSE;
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    struct stat st {};
    if (::fstat(f->Fd(), &st) != 0) return Fail(Win32ErrorFromErrno(errno));
    *size = st.st_size;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    FileObject* f = AsFile(file);
    if (!f) return FALSE;
    // Flushing needs write access, as writing does.
    if (!f->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
    return ::fsync(f->Fd()) == 0 ? TRUE : Fail(ERROR_WRITE_FAULT);
}

BOOL DeleteFileW(std::u16string_view path) {
    ResolvedPath resolved;
    if (const DWORD rc = ResolveWindowsPath(path, &resolved); rc != ERROR_SUCCESS) {
        return Fail(rc);
    }
    const std::string& file = resolved.linuxPath;
    struct stat st {};
    // lstat does not follow links, so a symbolic link itself is deleted and never its target.
    if (::lstat(file.c_str(), &st) != 0) return Fail(ErrorOfOpen(errno, file));
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (AttributesOf(file, false) & FILE_ATTRIBUTE_READONLY) return Fail(ERROR_ACCESS_DENIED);
    // A file that an open handle refuses to let go of is reported as a sharing violation before
    // anything is removed.
    if (FileDeleteRefused(file)) return Fail(ERROR_SHARING_VIOLATION);
    if (::unlink(file.c_str()) != 0) return Fail(ErrorOfOpen(errno, file));
    // The attribute entry is dropped so that a later file of the same name starts with none.
    DropFileAttributes(file);
    return TRUE;
}

BOOL CopyFileW(std::u16string_view from, std::u16string_view to, BOOL failIfExists) {
    UniqueHandle source(CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
    if (!source.Valid()) return FALSE;
    // NORMAL is what AttributesOf reports for a stored 0, so it becomes 0 again. The source's
    // hidden and system bits are passed on, which also lets CREATE_ALWAYS replace a target that
    // has them.
    DWORD attributes = GetFileAttributesW(from);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
    if (attributes == FILE_ATTRIBUTE_NORMAL) attributes = 0;
    UniqueHandle target(
        CreateFileW(to, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS, attributes));
    if (!target.Valid()) return FALSE;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source.Get(), buffer, sizeof buffer, &got)) return FALSE;
        if (got == 0) break;
        DWORD put = 0;
        if (!WriteFile(target.Get(), buffer, got, &put)) return FALSE;
    }
    // Clears the ERROR_ALREADY_EXISTS that CREATE_ALWAYS set over an existing target.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFileAttributesW(std::u16string_view path) {
    ResolvedPath resolved;
    if (const DWORD rc = ResolveWindowsPath(path, &resolved); rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st {};
    if (::stat(resolved.linuxPath.c_str(), &st) != 0) {
        SetLastError(ErrorOfOpen(errno, resolved.linuxPath));
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(resolved.linuxPath, S_ISDIR(st.st_mode));
}

BOOL SetFileAttributesW(std::u16string_view path, DWORD attributes) {
    ResolvedPath resolved;
    if (const DWORD rc = ResolveWindowsPath(path, &resolved); rc != ERROR_SUCCESS) {
        return Fail(rc);
    }
    struct stat st {};
    if (::stat(resolved.linuxPath.c_str(), &st) != 0) {
        return Fail(ErrorOfOpen(errno, resolved.linuxPath));
    }
    // The directory flag comes from stat, which follows links, so a link to a directory is stored
    // as a directory.
    if (!StoreFileAttributes(resolved.linuxPath, attributes, S_ISDIR(st.st_mode))) {
        return Fail(ERROR_WRITE_FAULT);
    }
    return TRUE;
}

BOOL CreateDirectoryW(std::u16string_view path) {
    ResolvedPath resolved;
    if (const DWORD rc = ResolveWindowsPath(path, &resolved); rc != ERROR_SUCCESS) {
        return Fail(rc);
    }
    // ENOENT here means a missing parent, which Windows reports as ERROR_PATH_NOT_FOUND.
    if (::mkdir(resolved.linuxPath.c_str(), 0777) != 0) {
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
    }
    // Clears any attributes left under this path by an earlier entry.
    DropFileAttributes(resolved.linuxPath);
    return TRUE;
}

BOOL RemoveDirectoryW(std::u16string_view path) {
    ResolvedPath resolved;
    if (const DWORD rc = ResolveWindowsPath(path, &resolved); rc != ERROR_SUCCESS) {
        return Fail(rc);
    }
    const std::string& dir = resolved.linuxPath;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return Fail(ErrorOfOpen(errno, dir));
    // A path that is not a directory reports ERROR_DIRECTORY. A directory that is not empty fails
    // in rmdir with a mapped errno.
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    if (AttributesOf(dir, true) & FILE_ATTRIBUTE_READONLY) return Fail(ERROR_ACCESS_DENIED);
    if (::rmdir(dir.c_str()) != 0) return Fail(Win32ErrorFromErrno(errno));
    DropFileAttributes(dir);
    return TRUE;
}

BOOL PathFileExistsW(std::u16string_view path) {
    // Any failure, an unresolvable path included, counts as not existing.
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

// Returns the previous mode; the atomic exchange gives each concurrent caller exactly one prior
// value.
unsigned SetErrorMode(unsigned mode) {
    return g_errorMode.exchange(mode);
}

}  // namespace Quarvel::Platform
