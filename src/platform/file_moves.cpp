/*
 * Implements MoveFileW and MoveFileExW over Linux rename. Both Windows paths are resolved to Linux
 * paths and the source must exist. The replace flag then chooses between rename, which overwrites,
 * and renameat2 with RENAME_NOREPLACE, which does not. Delayed moves go to the pending-rename
 * queue instead. A move across file systems falls back to CopyFileW then DeleteFileW when
 * MOVEFILE_COPY_ALLOWED is set. After a rename the recorded attributes follow the file through
 * MoveFileAttributes, whose result is not checked.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/file_api.h"
#include "platform/file_attributes.h"
#include "platform/file_share_lock.h"
#include "platform/path_mapping.h"
#include "platform/pending_renames.h"

namespace Quarvel::Platform {

namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Moves a file to another file system by copying it; the source goes once the copy is whole.
BOOL CopyAcross(std::u16string_view from, std::u16string_view to, bool replace) {
    // The source is deleted only after CopyFileW succeeds. If the delete fails, both files remain
    // and DeleteFileW's result is returned.
    if (!CopyFileW(from, to, replace ? FALSE : TRUE)) return FALSE;
    return DeleteFileW(from);
}

}  // namespace

BOOL MoveFileW(std::u16string_view from, std::u16string_view to) {
    // MoveFileW always allows the copy fallback and never replaces an existing target.
    return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED);
}

BOOL MoveFileExW(std::u16string_view from, std::optional<std::u16string_view> to, DWORD flags) {
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
        if (flags & MOVEFILE_COPY_ALLOWED) return Fail(ERROR_INVALID_PARAMETER);
        // A missing target becomes an empty one, which queues a delete.
        return QueuePendingFileRename(from, to.value_or(u""), flags & MOVEFILE_REPLACE_EXISTING);
    }
    // Outside the delayed case, an absent or empty target is invalid, so a move can delete only
    // when it is queued.
    if (!to || to->empty()) return Fail(ERROR_INVALID_PARAMETER);
    ResolvedPath source;
    ResolvedPath target;
    if (const DWORD rc = ResolveWindowsPath(from, &source); rc != ERROR_SUCCESS) return Fail(rc);
    if (const DWORD rc = ResolveWindowsPath(*to, &target); rc != ERROR_SUCCESS) return Fail(rc);
    struct stat st {};
    // lstat does not follow links, so a symbolic link is moved as itself. A missing source gets
    // whatever error MissingFileError picks for its path.
    if (::lstat(source.linuxPath.c_str(), &st) != 0) {
        return Fail(errno == ENOENT ? MissingFileError(source.linuxPath)
                                    : Win32ErrorFromErrno(errno));
    }
    std::string destination = target.linuxPath;
    // Equal Linux paths mean the target resolved to the existing source, as happens when the name
    // is written in different case.
    if (destination == source.linuxPath) {
        // Names that differ only in case find the same file: a rename of its spelling.
        const std::u16string& spelled = target.windowsPath;
        // Takes the last component of the target as written: "C:\Dir\README.txt" gives
        // "README.txt". With no backslash, npos + 1 is 0 and the whole string is taken.
        const auto name = spelled.substr(spelled.find_last_of(u'\\') + 1);
        destination = std::filesystem::path(source.linuxPath).parent_path() / Utf16ToUtf8(name);
        // The spelling is also unchanged, so there is nothing to rename.
        if (destination == source.linuxPath) return TRUE;
    } else if (::lstat(destination.c_str(), &st) == 0) {
        // An existing target without MOVEFILE_REPLACE_EXISTING fails early. RENAME_NOREPLACE below
        // still refuses a target that appears in between.
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        // A folder, a read-only file and a file in use cannot be replaced.
        if (S_ISDIR(st.st_mode) || FileDeleteRefused(destination) ||
            (GetFileAttributesW(*to) & FILE_ATTRIBUTE_READONLY)) {
            return Fail(ERROR_ACCESS_DENIED);
        }
    }
    const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    const int rc = replace ? ::rename(source.linuxPath.c_str(), destination.c_str())
                           : ::renameat2(AT_FDCWD, source.linuxPath.c_str(), AT_FDCWD,
                                         destination.c_str(), RENAME_NOREPLACE);
    if (rc != 0) {
        // EXDEV means the two paths lie on different file systems.
        if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
            return CopyAcross(from, *to, replace);
        }
        if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
        // The source was found just before, so ENOENT here is reported as a missing path rather
        // than a missing file.
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
    }
    // Attributes are moved only after a rename; the copy fallback returns before this point.
    MoveFileAttributes(source.linuxPath, destination);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace Quarvel::Platform
