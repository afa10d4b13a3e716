// Windows paths of the machine and the Linux paths behind them: drive C: is the image's
// drive_c, drive Z: the Linux root; "." and ".." are resolved as Windows does (never above
// the drive's root); existing components are found without regard to case; System32 is
// redirected to SysWOW64 for a WOW64 thread that has not turned redirection off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::Platform {

struct ResolvedPath {
    std::string linuxPath;
    // The full Windows path after redirection, in the caller's spelling ("C:\Dir\file").
    std::u16string windowsPath;
};

// ERROR_SUCCESS; ERROR_PATH_NOT_FOUND for a path on no known drive (another letter, a UNC
// name); ERROR_INVALID_NAME for characters no Windows name may hold.
DWORD ResolveWindowsPath(std::u16string_view path, ResolvedPath* out);
// The same without the WOW64 redirection (the machine's restart runs natively).
DWORD ResolveNativeWindowsPath(std::u16string_view path, ResolvedPath* out);

// The key under which the image database keeps facts about a file: the lower-case Windows
// path of the Linux file.
std::string FileKeyOf(const std::string& linuxPath);

// ERROR_FILE_NOT_FOUND when the folder of the path exists, else ERROR_PATH_NOT_FOUND.
DWORD MissingFileError(const std::string& linuxPath);

}  // namespace Quarvel::Platform
