// RT_STRING data as Windows keeps it: string id n lives in block (n / 16) + 1 at index n % 16;
// a block is 16 strings, each a 16-bit length followed by that many UTF-16 units (little-endian).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::UI {

inline WORD StringBlockId(UINT stringId) {
    return static_cast<WORD>((stringId >> 4) + 1);
}

std::string WriteStringBlock(const std::array<std::u16string, 16>& strings);

// The string at `index` (0-15) of `block`; nothing when the block is cut short.
std::optional<std::u16string> ReadStringBlock(std::string_view block, unsigned index);

}  // namespace Quarvel::UI
