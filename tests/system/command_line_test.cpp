// Splitting Windows command lines as CommandLineToArgvW does.
#include <gtest/gtest.h>

#include "common/text_convert.h"
#include "system/command_line.h"

namespace Quarvel::System {
namespace {

// Covers the quoting rules: a backslash run followed by a quote is halved, and an odd run leaves a
// literal quote. For example, a\\\"b gives a\"b and a\\\\"b c" gives a\\b c. Backslashes before
// any other character are kept, and a doubled quote inside quotes gives one literal quote.
TEST(CommandLineTest, SplitsAsWindowsDoes) {
    struct Case {
        const char16_t* line;
        std::vector<std::u16string> args;
    };
    // Trailing whitespace adds no empty argument, a quote still open runs to the end of the line,
    // and an empty line gives no arguments at all.
    const Case cases[] = {
        {uR"("C:\Program Files\Bank\setup.exe" /S)",
         {uR"(C:\Program Files\Bank\setup.exe)", u"/S"}},
        {uR"(C:\setup.exe  "two words"   three)", {uR"(C:\setup.exe)", u"two words", u"three"}},
        // The program name takes no escapes: a backslash before its closing quote is kept.
        {uR"("C:\dir\" x)", {uR"(C:\dir\)", u"x"}},
        {uR"("prog name"tail)", {u"prog name", u"tail"}},
        {uR"(p a\"b)", {u"p", uR"(a"b)"}},
        {uR"(p a\\\\"b c")", {u"p", uR"(a\\b c)"}},
        {uR"(p a\\\"b)", {u"p", uR"(a\"b)"}},
        {uR"(p a\b\\c)", {u"p", uR"(a\b\\c)"}},
        {uR"(p "a""b")", {u"p", uR"(a"b)"}},
        {uR"(p """)", {u"p", uR"(")"}},
        {uR"(p "")", {u"p", u""}},
        {uR"(p "unterminated x)", {u"p", u"unterminated x"}},
        {u"p\tx   ", {u"p", u"x"}},
        {u"p   ", {u"p"}},
        {u"\"\"", {u""}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandLineToArgv(c.line), c.args) << Utf16ToUtf8(c.line);
    }
}

}  // namespace
}  // namespace Quarvel::System
