/*
 * Checks UTF-8 and UTF-16 conversion in both directions, replacement of malformed input with
 * U+FFFD, and case folding that touches only ASCII letters.
 */
#include "common/text_convert.h"

#include <gtest/gtest.h>

namespace Quarvel {
namespace {

// Each case converts to the other field and back, so one table checks both directions, including
// empty text and non-ASCII characters inside the BMP.
struct RoundTrip {
    std::string utf8;
    std::u16string utf16;
};

TEST(TextConvert, ConvertsBothWays) {
    const RoundTrip cases[] = {
        {"", u""},
        {"plain ascii", u"plain ascii"},
        {"Norvale银行网银助手", u"Norvale银行网银助手"},
        {"\xF0\x9F\x94\x91 key", u"\U0001F511 key"},  // outside the BMP: a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(TextConvert, ReplacesInvalidSequences) {
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD");  // overlong "/"
    EXPECT_EQ(Utf8ToUtf16("\xE4\xB8"), u"\uFFFD");  // cut short
    // A lone high surrogate has no partner, so converting to UTF-8 gives the three-byte UTF-8 form
    // of U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextConvert, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(AsciiLower(std::string("HKEY_Local\xC3\x84")), "hkey_local\xC3\x84");
    EXPECT_TRUE(EqualsNoCase(std::u16string_view(u"Wow6432Node"), u"WOW6432NODE"));
    // Only ASCII letters fold, so the upper and lower forms of a Latin-1 letter stay unequal.
    EXPECT_FALSE(EqualsNoCase(std::u16string_view(u"\u00C4"), u"\u00E4"));
    EXPECT_TRUE(StartsWithNoCase(u"HTTPS://x", u"http"));
    // A text shorter than the prefix never matches, even where it agrees as far as it goes.
    EXPECT_FALSE(StartsWithNoCase(u"htt", u"http"));
}

}  // namespace
}  // namespace Quarvel
