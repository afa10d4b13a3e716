// Files of the machine through Windows paths (UTF-16): "C:\" is the image's drive_c,
// "Z:\" the Linux root. Lookups ignore letter case as NTFS does. Every call sets the
// calling thread's last error as its Windows counterpart does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"
#include "platform/kernel_handle.h"

namespace Quarvel::Platform {

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;

inline constexpr unsigned SEM_FAILCRITICALERRORS = 0x1;
inline constexpr DWORD MAX_PATH = 260;

// CreateFileW. Attributes (hidden, system) of a file it creates are recorded in the image.
// Returns INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileW(std::u16string_view path, DWORD desiredAccess, DWORD shareMode,
                   DWORD creationDisposition, DWORD flagsAndAttributes);
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten);
// Low 32 bits of the size; the high part goes to *high when given.
DWORD GetFileSize(HANDLE file, DWORD* high);
BOOL GetFileSizeEx(HANDLE file, std::int64_t* size);
BOOL FlushFileBuffers(HANDLE file);

// A file is in use while another process holds it open (a running program, a loaded
// module): deleting it fails with ERROR_SHARING_VIOLATION, renaming it succeeds.
BOOL DeleteFileW(std::u16string_view path);
BOOL MoveFileW(std::u16string_view from, std::u16string_view to);
// An empty target with MOVEFILE_DELAY_UNTIL_REBOOT queues a delete. Delayed operations are
// appended to PendingFileRenameOperations and applied by the machine's reboot.
BOOL MoveFileExW(std::u16string_view from, std::optional<std::u16string_view> to, DWORD flags);
BOOL CopyFileW(std::u16string_view from, std::u16string_view to, BOOL failIfExists);
DWORD GetFileAttributesW(std::u16string_view path);
BOOL SetFileAttributesW(std::u16string_view path, DWORD attributes);
BOOL CreateDirectoryW(std::u16string_view path);
BOOL RemoveDirectoryW(std::u16string_view path);
BOOL PathFileExistsW(std::u16string_view path);
unsigned SetErrorMode(unsigned mode);

// PathAppendW on a MAX_PATH buffer: exactly one backslash between, "." and ".." canonicalised
// (never above the root). FALSE when the result would not fit.
BOOL PathAppendW(std::u16string& path, std::u16string_view more);

// The Linux path of a Windows path: existing components are matched without regard to
// case, missing ones are kept as written. Empty for a path on no known drive.
std::optional<std::string> ToLinuxPath(std::u16string_view windowsPath);
// The Windows path of a Linux path: under drive_c it is "C:\...", anything else "Z:\...".
std::u16string ToWindowsPath(std::string_view linuxPath);

// One queued operation of PendingFileRenameOperations, paths as queued (\??\C:\...).
struct PendingFileRename {
    std::u16string from;
    std::u16string to;  // empty for a delete
    bool replace = false;
    bool applied = false;
};

// Applies PendingFileRenameOperations in order and clears it (the machine's restart).
// Returns the number of operations that could not be applied (-1 when the queue cannot be
// read); *report, when given, receives every operation with its outcome.
int ApplyPendingFileRenames();
int ApplyPendingFileRenames(std::vector<PendingFileRename>* report);

}  // namespace Quarvel::Platform
