// Registry value types by their reg.exe names, and the texts reg.exe shows and accepts for
// their data.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry_api.h"
#include "platform/registry_data.h"

namespace Quarvel::MachineTool {

// "REG_SZ" … ; "REG_UNKNOWN" type numbers reg.exe has no name for.
std::string TypeName(DWORD type);
std::optional<DWORD> ParseTypeName(std::string_view name);

// The data as reg query prints it: strings as they are, numbers as 0x…, bytes as hex
// digits, the strings of a REG_MULTI_SZ joined by "\0".
std::string FormatData(DWORD type, const Platform::RegistryBytes& data);

// The bytes of reg add's /d text for a type (separator splits REG_MULTI_SZ); nothing when
// the text does not fit the type.
std::optional<Platform::RegistryBytes> ParseData(DWORD type, std::string_view text,
                                                 std::string_view separator);

}  // namespace Quarvel::MachineTool
