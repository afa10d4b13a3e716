// The version calls of Windows (GetFileVersionInfoSizeW, GetFileVersionInfoW, VerQueryValueW)
// over the files of the machine, and GetFileVersion on top of them. Paths are Windows paths:
// System32 is redirected for a WOW64 thread as Windows does.
//
// Linking this file also makes every machine image created afterwards carry the system files
// that the version probes read (kernel32.dll, see image_system_files.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/win32_types.h"
#include "system/version_info.h"

namespace Quarvel::System {

// The size of the file's version resource; 0 with the last error set when it has none.
DWORD GetFileVersionInfoSizeW(std::u16string_view path, DWORD* handle);
// Copies the version resource into data, cut to length bytes.
BOOL GetFileVersionInfoW(std::u16string_view path, DWORD handle, DWORD length, void* data);
// Only the root block "\" (the fixed record) is answered; any other sub-block fails.
BOOL VerQueryValueW(const void* block, std::u16string_view subBlock, const void** buffer,
                    std::uint32_t* length);

// True when the file has a version resource with a root block; the record is copied to *info
// when given.
bool GetFileVersion(std::u16string_view path, VS_FIXEDFILEINFO* info = nullptr);

}  // namespace Quarvel::System
