// The content of a newly installed Windows: the registry values the assistant reads and
// the folders and files of drive C:.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"
#include "platform/machine_image.h"
#include "platform/windows_layout.h"

namespace Quarvel::Platform {

// The one user and the computer of an image.
struct ImageIdentity {
    std::u16string user = u"User";
    std::u16string computer = u"NORVALE-PC";
    std::u16string userSid = u"S-1-5-21-3623811015-3361044348-30300820-1001";
};

// The names of a backslash-separated path; empty names are left out.
std::vector<std::u16string> SplitBackslashPath(std::u16string_view path);

// Writes the default registry (inside the caller's transaction).
LONG WriteDefaultRegistry(sqlite3* db, const ImageOptions& options, const ImageIdentity& identity);

// Writes the files of a new image that the layers above the machine make (the system DLLs and
// programs that the probes read and start). CreateDefaultFolders calls it, when one is set,
// once the folders exist; false fails the creation.
using ImageFileWriter = bool (*)(const std::filesystem::path& driveC, const WindowsLayout& layout,
                                 WindowsRelease release);
void SetImageFileWriter(ImageFileWriter writer);

// Creates the folders of the layout below driveC and the files Windows ships there.
bool CreateDefaultFolders(const std::filesystem::path& driveC, const WindowsLayout& layout,
                          WindowsRelease release);

}  // namespace Quarvel::Platform
