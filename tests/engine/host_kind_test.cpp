// Kind "host": the lines of the Windows hosts file that redirect a bank name, found and removed;
// the file written back with its own line ends.
#include "assistant/engine/host_pattern.h"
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

}  // namespace
}  // namespace Quarvel::Assistant::Testing
