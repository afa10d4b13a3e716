// Finds a named section in a program file (64-bit little-endian ELF) by its section headers.
#pragma once

#include <string>
#include <string_view>

#include "common/win32_types.h"
#include "ui/byte_source.h"

namespace Quarvel::UI {

// Copies the bytes of section `name` of the image in `source` to `out`. Returns 0;
// ERROR_BAD_EXE_FORMAT when the image is not such an ELF file or a header points outside it;
// ERROR_RESOURCE_DATA_NOT_FOUND when it has no such section.
DWORD ReadElfSection(const ByteSource& source, std::string_view name, std::string& out);

}  // namespace Quarvel::UI
