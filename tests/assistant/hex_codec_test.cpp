/*
 * Tests HexDecode and HexEncode. Decoding reads two hex digits at a time, in either case, and
 * stops at the first pair that is not two digits, including a lone trailing digit. Encoding writes
 * two lower-case digits per byte, and decoding that output restores all 256 byte values.
 */
#include "assistant/hex_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace Quarvel::Assistant {
namespace {

using namespace std::string_literals;

TEST(HexDecodeTest, DecodesPairsAndStopsAtTheFirstBadPair) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    // "abc" keeps one byte because "c" has no partner. In "0a 0b" the second pair is " 0", so
    // decoding stops after one byte.
    const Case cases[] = {
        {"0aFF", "\x0A\xFF"s},
        {"Ab0c", "\xAB\x0C"s},
        {"G0ab", ""},
        {"0aG1ff", "\x0A"s},
        {"0g", ""},
        {"abc", "\xAB"s},
        {"a", ""},
        {"", ""},
        {"0000", "\0\0"s},
        {"0a 0b", "\x0A"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexDecode(c.text), c.bytes) << "text \"" << c.text << "\"";
    }
}

TEST(HexEncodeTest, WritesTwoLowerCaseDigitsPerByte) {
    EXPECT_EQ(HexEncode("\x00\xAB"s), "00ab");
    EXPECT_EQ(HexEncode(""), "");
    EXPECT_EQ(HexEncode("\x0F\xF0\x7F\x80"s), "0ff07f80");
}

TEST(HexEncodeTest, DecodingTheEncodingGivesEveryByteBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string text = HexEncode(all);
    // 256 bytes at two digits each give 512 characters.
    EXPECT_EQ(text.size(), 512u);
    EXPECT_EQ(HexDecode(text), all);
}

}  // namespace
}  // namespace Quarvel::Assistant
