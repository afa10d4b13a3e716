// The process's Windows environment and well-known folders of the machine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::Platform {

inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_INTERNET_CACHE = 0x0020;
inline constexpr int CSIDL_COOKIES = 0x0021;
inline constexpr int CSIDL_HISTORY = 0x0022;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_SYSTEM = 0x0025;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_PROFILE = 0x0028;
inline constexpr int CSIDL_SYSTEMX86 = 0x0029;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;

inline constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;

// Windows environment variables of the process (names without case). The image's variables
// (SystemRoot, windir, ProgramFiles, CommonProgramFiles, TEMP, TMP, USERPROFILE, APPDATA,
// LOCALAPPDATA, ALLUSERSPROFILE …) are present from the first call on.
// The variable is also set in the Linux environment of the process, so that every child
// process started afterwards inherits it.
BOOL SetEnvironmentVariableW(std::u16string_view name, std::u16string_view value);
// SetEnvironmentVariableW(name, NULL): removes the variable.
BOOL SetEnvironmentVariableW(std::u16string_view name, std::nullptr_t);
// The value, or ERROR_ENVVAR_NOT_FOUND (203) as last error and false.
bool GetEnvironmentVariableW(std::u16string_view name, std::u16string* value);

// Forgets the variables taken from the image, so that the next call takes them from the
// current image again (a tool or test that switches images). Variables set since are lost.
void ReseedEnvironment();

// ExpandEnvironmentStringsW: %NAME% replaced (case-insensitive), unknown names left as
// written. Returns the characters needed including the terminator; the text is written to
// *out only when that fits in capacity characters.
DWORD ExpandEnvironmentStringsW(std::u16string_view source, std::u16string* out, DWORD capacity);

// GetModuleFileNameW(no module): the program's own file as a Windows path ("Z:\...").
DWORD GetModuleFileNameW(std::u16string* path);
// GetTempPathW: the user's temporary folder, ending in a backslash.
DWORD GetTempPathW(std::u16string* path);
// SHGetSpecialFolderPathW; creates the folder when create is TRUE.
BOOL SHGetSpecialFolderPathW(std::u16string* path, int csidl, BOOL create);

}  // namespace Quarvel::Platform
