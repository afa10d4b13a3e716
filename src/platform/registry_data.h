// The byte forms Windows stores registry data in: REG_SZ and REG_EXPAND_SZ as UTF-16LE
// with a terminator, REG_MULTI_SZ with a second terminator, REG_DWORD and REG_QWORD
// little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quarvel::Platform {

using RegistryBytes = std::vector<std::uint8_t>;

RegistryBytes EncodeRegString(std::u16string_view text);
RegistryBytes EncodeRegMultiString(const std::vector<std::u16string>& strings);
RegistryBytes EncodeRegDword(std::uint32_t value);
RegistryBytes EncodeRegQword(std::uint64_t value);

// The text of string data, cut at the first terminator (an odd last byte is dropped).
std::u16string DecodeRegString(const RegistryBytes& data);
// The strings of REG_MULTI_SZ data, up to the empty string that ends the list.
std::vector<std::u16string> DecodeRegMultiString(const RegistryBytes& data);
// Little-endian integers of up to 8 bytes; missing bytes read as 0.
std::uint64_t DecodeRegInteger(const RegistryBytes& data);

}  // namespace Quarvel::Platform
