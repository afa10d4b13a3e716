// Kind "host": the lines of the Windows hosts file that redirect a bank name, found and removed;
// the file written back with its own line ends.
#include <random>

#include "assistant/engine/host_pattern.h"
#include "assistant/engine/hosts_text.h"
#include "assistant/engine/network_kinds.h"
#include "engine_fixture.h"

namespace Quarvel::Assistant::Testing {
namespace {

using S = CheckStatus;

constexpr char16_t kHostsFile[] = u"C:\\Windows\\System32\\drivers\\etc\\hosts";

class HostKindTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A 32-bit assistant on 64-bit Windows: the kind must reach System32 itself.
        UseImage(Platform::WindowsRelease::Win7, Platform::Architecture::X64);
    }
    void WriteHosts(const std::string& text) { WriteLinuxFile(LinuxPath(kHostsFile), text); }
    std::string ReadHosts() { return ReadLinuxFile(LinuxPath(kHostsFile)); }

    CheckFixHost kind_;
};

TEST_F(HostKindTest, LinesThatMapTheNameAreFound) {
    const struct {
        const char* hosts;
        const char* name;
        S check;
    } cases[] = {
        {"1.2.3.4 EBANK.NORVALE.EXAMPLE", "ebank.norvale.example", S::Failed},
        {"127.0.0.1 localhost\n\n  10.0.0.1\tebank.norvale.example  \n", "ebank.norvale.example",
         S::Failed},
        // Only the line's first and only name counts.
        {"1.2.3.4 other.example ebank.norvale.example", "ebank.norvale.example", S::Ok},
        {"1.2.3.4 ebank.norvale.example other.example", "ebank.norvale.example", S::Ok},
        {"# 1.2.3.4 ebank.norvale.example", "ebank.norvale.example", S::Ok},
        {"1.2.3.4 ebank.norvale.example.evil", "ebank.norvale.example", S::Ok},
        // A dot of the name is a dot, not any character.
        {"1.2.3.4 ebankxnorvale.example", "ebank.norvale.example", S::Ok},
        // A comment counts only when its last character before the line end is a blank.
        {"1.2.3.4 ebank.norvale.example # bank \n", "ebank.norvale.example", S::Failed},
        {"1.2.3.4 ebank.norvale.example #bank\t\n", "ebank.norvale.example", S::Failed},
        {"1.2.3.4 ebank.norvale.example # bank\n5.6.7.8 other.example\n", "ebank.norvale.example",
         S::Ok},
        // Names holding pattern characters match themselves only.
        {"1.2.3.4 a+b.example", "a+b.example", S::Failed},
        {"1.2.3.4 aab.example", "a+b.example", S::Ok},
        {"1.2.3.4 x.example", "(x|y).example", S::Ok},
        {"1.2.3.4 (x|y).example", "(x|y).example", S::Failed},
        {"1.2.3.4 anything.example", "*.example", S::Ok},
        {"1.2.3.4 a.example", "[ab].example", S::Ok},
        {"1.2.3.4 a.example", "(", S::Ok},
    };
    for (const auto& c : cases) {
        WriteHosts(c.hosts);
        ASSERT_EQ(kind_.BeginCheck(), S::Ok);
        Model::ConfigEntry entry = Entry(c.name);
        EXPECT_EQ(kind_.Check(entry), c.check) << c.name << " in " << c.hosts;
    }
}

TEST_F(HostKindTest, AFixRemovesOneAdjacentLineAtATime) {
    WriteHosts(
        "127.0.0.1 localhost\n1.2.3.4 ebank.norvale.example\n5.6.7.8 ebank.norvale.example\n"
        "9.9.9.9 keep.example\n");
    Model::ConfigEntry entry = Entry("ebank.norvale.example");
    ASSERT_EQ(kind_.BeginCheck(), S::Ok);
    ASSERT_EQ(kind_.Check(entry), S::Failed);
    EXPECT_EQ(kind_.Fix(entry), S::Ok);
    EXPECT_EQ(kind_.EndFix(), S::Ok);
    // The match took the line end that the second line would have started with.
    EXPECT_EQ(ReadHosts(),
              "127.0.0.1 localhost\n5.6.7.8 ebank.norvale.example\n9.9.9.9 keep.example\n");
    ASSERT_EQ(kind_.BeginCheck(), S::Ok);
    EXPECT_EQ(kind_.Check(entry), S::Failed);
    EXPECT_EQ(kind_.Fix(entry), S::Ok);
    EXPECT_EQ(kind_.EndFix(), S::Ok);
    EXPECT_EQ(ReadHosts(), "127.0.0.1 localhost\n9.9.9.9 keep.example\n");
    ASSERT_EQ(kind_.BeginCheck(), S::Ok);
    EXPECT_EQ(kind_.Check(entry), S::Ok);
}

TEST_F(HostKindTest, CrlfFilesAreWrittenBackWithCrlf) {
    WriteHosts("# hosts\r\n127.0.0.1 localhost\r\n1.2.3.4 EBank.Norvale.Example\r\nlone\nend\r\n");
    Model::ConfigEntry entry = Entry("ebank.norvale.example");
    ASSERT_EQ(kind_.BeginCheck(), S::Ok);
    EXPECT_EQ(kind_.Fix(entry), S::Ok);
    EXPECT_EQ(kind_.EndFix(), S::Ok);
    EXPECT_EQ(ReadHosts(), "# hosts\r\n127.0.0.1 localhost\r\nlone\r\nend\r\n");
}

TEST_F(HostKindTest, NothingIsWrittenWithoutASuccessfulRead) {
    std::filesystem::remove(LinuxPath(kHostsFile));
    Model::ConfigEntry entry = Entry("ebank.norvale.example");
    // A fix run before any check run has no text to write.
    EXPECT_EQ(kind_.Fix(entry), S::Ok);
    EXPECT_EQ(kind_.EndFix(), S::Failed);
    EXPECT_FALSE(std::filesystem::exists(LinuxPath(kHostsFile)));
    // An unreadable file fails the check run and a following fix run writes nothing.
    EXPECT_EQ(kind_.BeginCheck(), S::Failed);
    EXPECT_EQ(kind_.EndFix(), S::Failed);
    EXPECT_FALSE(std::filesystem::exists(LinuxPath(kHostsFile)));
}

TEST(HostPattern, ANameWithPatternCharactersMatchesItself) {
    for (const char* name : {"a+b", "(x|y)", "*.x", "[ab]", "a{2}", "a\\b", "^a$", "a?"}) {
        const auto pattern = CompileHostPattern(name);
        ASSERT_TRUE(pattern->ok()) << name;
        EXPECT_TRUE(RE2::PartialMatch("\n1.2.3.4 " + std::string(name) + "\n", *pattern)) << name;
    }
}

// The search looks only around the places where the name occurs; on texts made of the pieces
// that matter (names in both cases, addresses, blanks, blank lines, comments, carriage
// returns) it must say what the pattern says over the whole text, and remove what the pattern
// removes.
TEST(HostsText, AgreesWithThePatternOverTheWholeText) {
    const std::string name = "ebank.nv.example";
    const std::vector<std::string> pieces = {
        "\n",
        " ",
        "\t",
        "1.2.3.4",
        "10",
        ".",
        "#",
        " # c ",
        "x",
        "\r",
        "\r\n",
        name,
        "EBANK.NV.Example",
        "ebank.nv.example.cn",
        "other",
        "#note\t",
        "\v",
        "\n\n",
    };
    const auto pattern = CompileHostPattern(name);
    ASSERT_TRUE(pattern->ok());
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 24);
    int matched = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        for (int i = length(random); i > 0; --i) bytes += pieces[pick(random)];
        HostsText hosts;
        hosts.Load(bytes);
        std::string whole = bytes;
        // Every "\r\n" of the file becomes "\n", in one pass from the left.
        for (std::size_t at = 0; (at = whole.find("\r\n", at)) != std::string::npos; ++at) {
            whole.erase(at, 1);
        }
        whole = "\n" + whole + "\n";
        const bool expected = RE2::PartialMatch(whole, *pattern);
        matched += expected;
        ASSERT_EQ(hosts.Maps(name), expected) << "text: " << testing::PrintToString(bytes);
        if (!expected) continue;
        hosts.RemoveMappings(name);
        RE2::GlobalReplace(&whole, *pattern, "\n");
        EXPECT_EQ(hosts.Maps(name), RE2::PartialMatch(whole, *pattern))
            << "text: " << testing::PrintToString(bytes);
        HostsText edited;
        edited.Load(hosts.FileBytes());
        EXPECT_EQ(edited.Maps(name), RE2::PartialMatch(whole, *pattern))
            << "text: " << testing::PrintToString(bytes);
    }
    // The pieces make both outcomes common.
    EXPECT_GT(matched, 1000);
    EXPECT_LT(matched, 19000);
}

}  // namespace
}  // namespace Quarvel::Assistant::Testing
