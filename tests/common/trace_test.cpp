/*
 * Checks that Trace formats printf-style wide text and passes each finished line to a sink. The
 * fixture installs a sink in SetUp that appends every line to lines_, and clears it in TearDown so
 * no sink outlives its test.
 */
#include "common/trace.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quarvel {
namespace {

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink copies each view into a string, so lines_ still holds the text after Trace
        // returns.
        SetTraceSink([this](std::u16string_view text) { lines_.emplace_back(text); });
    }
    void TearDown() override { SetTraceSink(nullptr); }
    std::vector<std::u16string> lines_;
};

TEST_F(TraceTest, FormatsLikeWidePrintf) {
    const std::u16string path = u"C:\\Windows\\系统";
    Trace(u"File %s exists %d ", path, 1);
    Trace(u"Network::MapUrlZone() %d", 17);
    // Worked: 0xABC under %08x pads to 00000abc, %-4d left-aligns 7 in four columns, -1 under %u
    // reads as its 32-bit unsigned value 4294967295, and %s also accepts a narrow string.
    Trace(u"%08x|%-4d|%u|%c|%%|%s", 0xABCu, 7, -1, u'Z', "narrow");
    Trace(u"CheckFileVersionHash szFile  ");
    ASSERT_EQ(lines_.size(), 4u);
    EXPECT_EQ(lines_[0], u"File C:\\Windows\\系统 exists 1 ");
    EXPECT_EQ(lines_[1], u"Network::MapUrlZone() 17");
    EXPECT_EQ(lines_[2], u"00000abc|7   |4294967295|Z|%|narrow");
    EXPECT_EQ(lines_[3], u"CheckFileVersionHash szFile  ");
}

TEST_F(TraceTest, CutsAtTheBufferAndNeverPastIt) {
    const std::u16string longText(5000, u'x');
    Trace(u"start %s end", longText);
    Trace(std::u16string(3000, u'y'));
    ASSERT_EQ(lines_.size(), 2u);
    // Output is cut to kTraceBufferChars - 1 characters, both when an argument overflows and when
    // the format text alone is too long.
    EXPECT_EQ(lines_[0].size(), kTraceBufferChars - 1);
    EXPECT_EQ(lines_[0].substr(0, 6), u"start ");
    EXPECT_EQ(lines_[1], std::u16string(kTraceBufferChars - 1, u'y'));
}

TEST_F(TraceTest, MissingArgumentsAreMarkedNotRead) {
    // When no arguments are passed, each conversion prints a question mark instead of reading past
    // the argument list.
    Trace(u"%d and %s");
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], u"? and ?");
}

}  // namespace
}  // namespace Quarvel
