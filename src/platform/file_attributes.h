// The Windows attributes of files (read-only, hidden, system, archive …), kept in the image
// database by the lower-case Windows path of the file, since Linux has no place for them.
#pragma once

#include <optional>
#include <string>

#include "common/win32_types.h"

namespace Quarvel::Platform {

// The attributes recorded for a file, or nothing when none are recorded (then a file has
// FILE_ATTRIBUTE_ARCHIVE and a folder none, as a fresh NTFS entry does).
std::optional<DWORD> LoadFileAttributes(const std::string& linuxPath);
// Records the attributes; false when the database refused the write.
bool StoreFileAttributes(const std::string& linuxPath, DWORD attributes, bool directory);
// Moves the records of a file or folder (and everything below it) to its new path.
bool MoveFileAttributes(const std::string& fromLinuxPath, const std::string& toLinuxPath);
// Forgets the records of a file or folder and everything below it.
bool DropFileAttributes(const std::string& linuxPath);

// The attributes that SetFileAttributesW and CreateFileW may record.
inline constexpr DWORD kSettableFileAttributes = 0x1 | 0x2 | 0x4 | 0x20 | 0x100 | 0x1000 | 0x2000;

}  // namespace Quarvel::Platform
