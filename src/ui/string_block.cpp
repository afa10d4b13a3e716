/*
 * Encodes and decodes a block of 16 strings, each stored as a 16-bit little-endian count of UTF-16
 * units followed by those units.
 */
#include "ui/string_block.h"

#include "ui/byte_fields.h"

namespace Quarvel::UI {

std::string WriteStringBlock(const std::array<std::u16string, 16>& strings) {
    std::string block;
    for (const auto& text : strings) {
        // An empty string still takes a two-byte zero length, so every block written holds all 16
        // records.
        AppendLittleEndian(block, static_cast<std::uint16_t>(text.size()));
        for (const char16_t unit : text)
            AppendLittleEndian(block, static_cast<std::uint16_t>(unit));
    }
    return block;
}

std::optional<std::u16string> ReadStringBlock(std::string_view block, unsigned index) {
    if (index >= 16) return std::nullopt;
    std::uint64_t at = 0;
    // Records before index are skipped by their lengths; for example, lengths 3 and 0 put record 2
    // at offset 2 + 6 + 2 = 10. The loop ends on reaching index, or on the first record that falls
    // outside the block.
    for (unsigned i = 0;; ++i) {
        std::uint16_t length = 0;
        if (!ReadLittleEndian(block, at, length)) return std::nullopt;
        at += 2;
        if (!RangeInside(at, 2ULL * length, block.size())) return std::nullopt;
        if (i == index) {
            std::u16string text(length, u'\0');
            for (std::uint16_t k = 0; k < length; ++k) {
                std::uint16_t unit = 0;
                // Left unchecked because the whole text range was checked above.
                ReadLittleEndian(block, at + 2ULL * k, unit);
                text[k] = static_cast<char16_t>(unit);
            }
            return text;
        }
        at += 2ULL * length;
    }
}

}  // namespace Quarvel::UI
