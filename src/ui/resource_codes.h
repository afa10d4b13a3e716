// Win32 values of the resource calls: resource types, the data-file load flag and the error
// codes that LoadLibraryExW and FindResourceW report.
#pragma once

#include "common/win32_types.h"

namespace Quarvel::UI {

inline constexpr WORD RT_ICON = 3;
inline constexpr WORD RT_STRING = 6;
inline constexpr WORD RT_GROUP_ICON = 14;
inline constexpr WORD RT_HTML = 23;

inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;

// MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED): the language of the program's resources.
inline constexpr WORD kResourceLanguage = 2052;

inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

}  // namespace Quarvel::UI
