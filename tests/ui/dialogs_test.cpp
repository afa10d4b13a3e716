/*
 * Tests the process-wide dialog service that SetDialogs swaps in. TerminalDialogs answers with a
 * fixed choice and writes each request as text to a file. QueuedDialogs hands out pushed answers
 * and records every request it gets. The tests also cover the ShowMessage and AskYesNo helpers
 * that build a request from string-table numbers or strings, and the string table itself. Since
 * the service is global, the fixture restores a TerminalDialogs answering No after each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ui/dialogs.h"
#include "ui/queued_dialogs.h"
#include "ui/string_resources.h"
#include "ui/terminal_dialogs.h"

namespace Quarvel::UI {
namespace {

// What a TerminalDialogs wrote, read back from a temporary file.
class TerminalOutput {
  public:
    // tmpfile opens an unnamed file that goes away when closed, so the destructor is the only
    // cleanup.
    TerminalOutput() : file_(std::tmpfile()) {}
    ~TerminalOutput() { std::fclose(file_); }
    std::FILE* File() const { return file_; }
    std::string Text() const {
        // Rewinds first, because writing leaves the position at the end.
        std::rewind(file_);
        std::string text;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, file_)) text += buffer;
        return text;
    }

  private:
    std::FILE* file_;
};

class DialogsTest : public ::testing::Test {
  protected:
    void TearDown() override { SetDialogs(std::make_shared<TerminalDialogs>(TerminalAnswer::No)); }
};

TEST_F(DialogsTest, TheTerminalAnswersAsToldAndWritesTheText) {
    const struct {
        TerminalAnswer answer;
        DialogKind kind;
        int expected;
        const char* chosen;
    } cases[] = {
        {TerminalAnswer::Yes, DialogKind::YesNo, IDYES, "是"},
        {TerminalAnswer::No, DialogKind::YesNo, IDNO, "否"},
        {TerminalAnswer::Yes, DialogKind::Message, IDOK, "OK"},
    };
    for (const auto& c : cases) {
        TerminalOutput out;
        TerminalDialogs dialogs(c.answer, out.File());
        DialogRequest request;
        request.kind = c.kind;
        request.title = u"Norvale银行网银助手";
        request.instruction = u"是否直接退出";
        request.content = u"是直接退出程序\n否最小化到托盘";
        request.icon = 2;
        request.yesText = u"是";
        request.noText = u"否";
        EXPECT_EQ(dialogs.Show(request), c.expected);
        const std::string text = out.Text();
        // The title is bracketed and icon 2 is written as (warning); instruction and content
        // follow on their own lines, then -> and the chosen button's text, OK for a message.
        EXPECT_NE(text.find("[Norvale银行网银助手] (warning)"), std::string::npos) << text;
        EXPECT_NE(text.find("是否直接退出\n是直接退出程序\n否最小化到托盘\n"), std::string::npos);
        EXPECT_NE(text.find(std::string("-> ") + c.chosen), std::string::npos) << text;
    }
}

TEST_F(DialogsTest, ShowMessageAndAskYesNoResolveResourceNumbersAndNulls) {
    auto queued = std::make_shared<QueuedDialogs>();
    SetDialogs(queued);
    queued->PushAnswer(IDYES);
    // Numbers are replaced by string-table text before the request is recorded; 132, for one,
    // becomes 否, as the table test below shows.
    EXPECT_EQ(AskYesNo(133, 130, 102, 131, 132, nullptr), IDYES);
    // The queued IDYES went to the first question; a message still returns IDOK.
    EXPECT_EQ(ShowMessage(u"text", nullptr, 102, 5, nullptr), IDOK);
    // Nothing queued: a question gets no.
    EXPECT_EQ(AskYesNo(u"again?", u"", 102, u"y", u"n", nullptr), IDNO);

    const auto requests = queued->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, DialogKind::YesNo);
    EXPECT_EQ(requests[0].content, u"是直接退出程序\n否最小化到托盘");
    EXPECT_EQ(requests[0].instruction, u"是否直接退出");
    EXPECT_EQ(requests[0].title, u"Norvale银行网银助手");
    EXPECT_EQ(requests[0].yesText, u"是");
    EXPECT_EQ(requests[0].noText, u"否");
    EXPECT_EQ(requests[1].kind, DialogKind::Message);
    EXPECT_EQ(requests[1].content, u"text");
    // A null instruction is recorded as an empty string.
    EXPECT_EQ(requests[1].instruction, u"");
    EXPECT_EQ(requests[1].icon, 5);
}

TEST(StringResources, TheTableHoldsTheProgramsTexts) {
    EXPECT_EQ(LoadStringResource(101), u"关于...");
    EXPECT_EQ(LoadStringResource(104), u"应用程序有更新版本\n是否立即更新");
    EXPECT_EQ(LoadStringResource(109), u"您的网银助手已是最新版本");
    EXPECT_EQ(LoadStringResource(132), u"否");
    EXPECT_EQ(LoadStringResource(110), u"");
}

}  // namespace
}  // namespace Quarvel::UI
