/*
 * Checks PathAppendW on UTF-16 strings: base and tail are joined with exactly one backslash, dot
 * and dot-dot segments are folded, an absolute drive path replaces the base, and an empty tail
 * leaves the base alone. A result that is too long fails and leaves the input unchanged.
 */
#include <gtest/gtest.h>

#include "platform/file_api.h"

namespace Quarvel::Platform {
namespace {

TEST(PathAppendTest, JoinsWithOneBackslashAndCanonicalises) {
    struct Case {
        std::u16string base;
        std::u16string more;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {u"C:\\dir", u"file.txt", u"C:\\dir\\file.txt"},
        {u"C:\\dir\\", u"file.txt", u"C:\\dir\\file.txt"},
        {u"C:\\dir", u"\\file.txt", u"C:\\dir\\file.txt"},
        {u"C:\\dir\\sub", u"..\\x", u"C:\\dir\\x"},
        {u"Z:\\opt\\app\\norvale", u"..", u"Z:\\opt\\app"},
        {u"Z:\\opt\\app\\norvale", u"..\\Download", u"Z:\\opt\\app\\Download"},
        {u"C:\\", u"..\\..\\x", u"C:\\x"},
        {u"C:\\a", u".\\b\\.\\c", u"C:\\a\\b\\c"},
        {u"C:\\a", u"", u"C:\\a"},
        {u"C:\\a", u"D:\\other", u"D:\\other"},
        {u"C:\\Users\\User\\AppData\\Local\\Temp\\", u"setup.exe",
         u"C:\\Users\\User\\AppData\\Local\\Temp\\setup.exe"},
    };
    // Each case starts from a copy of base, since PathAppendW changes its argument in place.
    for (const auto& c : cases) {
        std::u16string path = c.base;
        EXPECT_TRUE(PathAppendW(path, c.more));
        EXPECT_EQ(path, c.expected);
    }
}

TEST(PathAppendTest, ResultLongerThanMaxPathFailsAndLeavesThePath) {
    // 3 + 250 = 253 characters; adding a backslash and ten more gives 264, which fails, while five
    // more gives 253 + 1 + 5 = 259, which succeeds.
    std::u16string path = u"C:\\" + std::u16string(250, u'a');
    const std::u16string before = path;
    EXPECT_FALSE(PathAppendW(path, u"bbbbbbbbbb"));
    EXPECT_EQ(path, before);
    std::u16string fits = u"C:\\" + std::u16string(250, u'a');
    EXPECT_TRUE(PathAppendW(fits, u"bbbbb"));  // 259 characters: the most that fits
    EXPECT_EQ(fits.size(), 259u);
}

}  // namespace
}  // namespace Quarvel::Platform
