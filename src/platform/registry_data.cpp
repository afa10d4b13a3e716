/*
 * Converts between registry value data and the byte vectors that carry it. Strings become
 * little-endian UTF-16 code units with terminating zeros, and integers become little-endian bytes.
 * The encoders build their output through AppendUnit, and both string decoders first rebuild code
 * units from byte pairs with UnitsOf before they look for a terminator.
 */
#include "platform/registry_data.h"

namespace Quarvel::Platform {

namespace {

// Writes the low byte first, so u'A' (0x0041) becomes 0x41 0x00.
void AppendUnit(RegistryBytes& out, char16_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

std::u16string UnitsOf(const RegistryBytes& data) {
    std::u16string units;
    // The i + 1 bound stops before a lone last byte, so 5 bytes yield 2 units.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    return units;
}

}  // namespace

RegistryBytes EncodeRegString(std::u16string_view text) {
    RegistryBytes out;
    out.reserve(text.size() * 2 + 2);
    for (char16_t c : text) AppendUnit(out, c);
    // The terminator adds two bytes, so "ab" encodes to 6 bytes.
    AppendUnit(out, 0);
    return out;
}

RegistryBytes EncodeRegMultiString(const std::vector<std::u16string>& strings) {
    RegistryBytes out;
    for (const auto& s : strings) {
        for (char16_t c : s) AppendUnit(out, c);
        AppendUnit(out, 0);
    }
    // This is the closing zero after the last string's own terminator, so an empty list encodes to
    // just these two bytes.
    AppendUnit(out, 0);
    return out;
}

RegistryBytes EncodeRegDword(std::uint32_t value) {
    RegistryBytes out(4);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return out;
}

RegistryBytes EncodeRegQword(std::uint64_t value) {
    RegistryBytes out(8);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return out;
}

std::u16string DecodeRegString(const RegistryBytes& data) {
    std::u16string units = UnitsOf(data);
    const auto end = units.find(u'\0');
    if (end != std::u16string::npos) units.resize(end);
    return units;
}

std::vector<std::u16string> DecodeRegMultiString(const RegistryBytes& data) {
    const std::u16string units = UnitsOf(data);
    std::vector<std::u16string> strings;
    std::size_t start = 0;
    while (start < units.size()) {
        auto end = units.find(u'\0', start);
        if (end == std::u16string::npos) end = units.size();
        // An empty string ends the list, so anything after an embedded empty string is not
        // returned: units a,0,0,b,0 yield only "a".
        if (end == start) break;
        strings.emplace_back(units.substr(start, end - start));
        start = end + 1;
    }
    return strings;
}

std::uint64_t DecodeRegInteger(const RegistryBytes& data) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < data.size() && i < 8; ++i) {
        value |= static_cast<std::uint64_t>(data[i]) << (8 * i);
    }
    return value;
}

}  // namespace Quarvel::Platform
