/*
 * Converts between bytes and hex text, two digits per byte, decoding either case and encoding
 * lower case.
 */
#include "assistant/hex_codec.h"

namespace Quarvel::Assistant {
namespace {

int HexDigitValue(char c) {
    // Letters are folded to upper case first, so 'g' becomes 'G' and still returns -1.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string HexDecode(std::string_view text) {
    std::string bytes;
    // The test i + 1 < size stops before a lone last character: "4a1" decodes to the single byte
    // 0x4A.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) break;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

std::string HexEncode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The high nibble comes first: byte 0xAB gives "ab".
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

}  // namespace Quarvel::Assistant
