// Little-endian fields of binary formats (ELF headers, the resource blob, icons), read with
// bounds checks so that damaged input gives false instead of a read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace Quarvel::UI {

// Reads the unsigned integer at `offset` of `bytes`; false when it does not lie inside.
template <typename T>
bool ReadLittleEndian(std::string_view bytes, std::uint64_t offset, T& value) {
    static_assert(std::is_unsigned_v<T>);
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    T result = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        result |= static_cast<T>(static_cast<T>(static_cast<unsigned char>(bytes[offset + i]))
                                 << (8 * i));
    }
    value = result;
    return true;
}

template <typename T>
void AppendLittleEndian(std::string& out, T value) {
    static_assert(std::is_unsigned_v<T>);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// Whether [offset, offset + size) lies inside a range of `total` bytes, without overflow.
inline bool RangeInside(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    return offset <= total && size <= total - offset;
}

}  // namespace Quarvel::UI
