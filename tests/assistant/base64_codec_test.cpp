#include "assistant/base64_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace Quarvel::Assistant {
namespace {

using namespace std::string_literals;

TEST(Base64DecodeTest, DecodesOneBlock) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QUJDRA==", "ABCD"},
        {"AP8A", "\x00\xFF\x00"s},
        // Leading blanks are skipped and trailing white space trimmed by the block decoder.
        {"  QUJD", "ABC"},
        {"QUJD\r\n", "ABC"},
        // Padding followed by a line end is not at the very end: the filler bytes stay.
        {"QQ==\n", "A\0\0"s},
        {"QUI=\r\n", "AB\0"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << "text \"" << c.text << "\"";
    }
}

TEST(Base64DecodeTest, FailsWithAnEmptyResult) {
    const std::string cases[] = {
        "",            // nothing to decode
        "QUJ",         // not a multiple of four
        "QU JD",       // a blank inside
        "QUJD\nQUJD",  // a line break inside
        "QU*D",        // outside the alphabet
        "QUJD-_==",    // the URL-safe alphabet is not the standard one
        "====",        // only padding
        "\n",          // only a line end
        "   ",         // only blanks
    };
    for (const auto& text : cases) {
        EXPECT_EQ(Base64Decode(text), "") << "text \"" << text << "\"";
    }
}

}  // namespace
}  // namespace Quarvel::Assistant
