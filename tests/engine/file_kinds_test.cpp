// CheckFileVersionHash and kind "file": version requirements, digests, and the repair that
// downloads a file and puts it in place.
#include "assistant/engine/check_fix_factory.h"
#include "assistant/engine/file_version_hash.h"
#include "assistant/engine/progress_attributes.h"
#include "common/trace.h"
#include "engine_fixture.h"
#include "support/http_test_server.h"

namespace Quarvel::Assistant::Testing {
namespace {

using S = CheckStatus;
using TestSupport::HttpReply;
using TestSupport::HttpTestServer;

// A bare version asks for equality, and missing parts count as zero. A part above 65535 keeps only
// its low 16 bits, so "65537.0" matches 1.0.0.0. Leading text, a blank after the operator and a
// fifth part do not stop parsing.
TEST(VersionRequirementTest, ComparesAllFourParts) {
    struct Case {
        const char* requirement;
        System::FourPartVersion file;
        bool met;
    };
    const Case cases[] = {
        {"1.2", {1, 2, 0, 0}, true},
        {"1.2", {1, 2, 0, 1}, false},
        {"=1.2.0.1", {1, 2, 0, 1}, true},
        {">1.2", {1, 2, 0, 0}, false},
        {">1.2", {1, 3, 0, 0}, true},
        {">1.2", {1, 2, 0, 1}, true},
        {"<=2.0", {2, 0, 0, 0}, true},
        {"<=2.0", {2, 0, 0, 1}, false},
        {"<2", {1, 65535, 65535, 65535}, true},
        {">=6.0.12.3", {6, 0, 12, 3}, true},
        {">=6.0.12.3", {6, 0, 12, 2}, false},
        {">=6.0.12.3", {6, 1, 0, 0}, true},
        {"65537.0", {1, 0, 0, 0}, true},
        {"1.65536.3", {1, 0, 3, 0}, true},
        {"v1.2", {1, 2, 0, 0}, true},
        {"> 1.2", {1, 2, 0, 5}, true},
        {"none", {0, 0, 0, 0}, true},
        {">=", {0, 0, 0, 0}, true},
        {"1.2.3.4.5", {1, 2, 3, 4}, true},
    };
    for (const Case& c : cases) {
        // VersionHigh and VersionLow pack the four parts into the two 32-bit fields of the file
        // version.
        System::VS_FIXEDFILEINFO info{};
        info.dwFileVersionMS = System::VersionHigh(c.file);
        info.dwFileVersionLS = System::VersionLow(c.file);
        // The product version is not looked at.
        info.dwProductVersionMS = 0xFFFFFFFF;
        EXPECT_EQ(VersionRequirement::Parse(c.requirement).IsMetBy(info), c.met)
            << c.requirement << " against " << System::FormatFourPartVersion(c.file);
    }
}

// kTarget is the literal location of the file, and kTargetText is the form used in entries.
class FileKindTest : public EngineTest {
  protected:
    static constexpr char16_t kTarget[] = u"C:\\Program Files (x86)\\Norvale\\Sign\\NvSign.dll";
    static constexpr char kTargetText[] = "%ProgramFiles%\\Norvale\\Sign\\NvSign.dll";

    // The "file" kind is looked up on every call; Fix takes the entry by reference and Check takes
    // a copy.
    static S Check(Model::ConfigEntry entry) { return GetCheckFix("file")->Check(entry); }
    static S Fix(Model::ConfigEntry& entry) { return GetCheckFix("file")->Fix(entry); }
};

// A missing file is Failed, while a file that is present but does not meet the version or a digest
// is Outdated. A file without a version resource fails even "0" but passes when no version is
// asked. Digests are compared without regard to case, and each one given must match.
TEST_F(FileKindTest, PresenceVersionAndDigests) {
    const std::string dll = Dll("2.1.0.0");
    const std::string md5 = TestSupport::Md5Hex(dll), sha1 = TestSupport::Sha1Hex(dll);
    WriteLinuxFile(LinuxPath(kTarget), dll);
    WriteLinuxFile(LinuxPath(u"C:\\Program Files (x86)\\Norvale\\Sign\\notes.txt"), "text");
    const std::string upper = [&] {
        std::string text = md5;
        // The cast to unsigned char keeps toupper defined for any byte value.
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }();
    struct Case {
        const char* name;
        std::string path;
        TestSupport::XmlAttributes attributes;
        S result;
    };
    const Case cases[] = {
        {"present", kTargetText, {}, S::Ok},
        {"missing", "%ProgramFiles%\\Norvale\\Sign\\absent.dll", {{"version", "1.0"}}, S::Failed},
        {"the version", kTargetText, {{"version", "2.1"}}, S::Ok},
        {"another version", kTargetText, {{"version", ">2.1"}}, S::Outdated},
        {"no version resource",
         "%ProgramFiles%\\Norvale\\Sign\\notes.txt",
         {{"version", "0"}},
         S::Outdated},
        {"no version asked",
         "%ProgramFiles%\\Norvale\\Sign\\notes.txt",
         {{"md5", TestSupport::Md5Hex("text")}},
         S::Ok},
        {"digest in capitals", kTargetText, {{"md5", upper}, {"sha1", sha1}}, S::Ok},
        {"another md5", kTargetText, {{"md5", TestSupport::Md5Hex("x")}}, S::Outdated},
        {"another sha1",
         kTargetText,
         {{"md5", md5}, {"sha1", TestSupport::Sha1Hex("x")}},
         S::Outdated},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Check(Entry(c.path, c.attributes)), c.result) << c.name;
    }
}

TEST_F(FileKindTest, TheTestIsTraced) {
    std::vector<std::u16string> traces;
    SetTraceSink([&traces](std::u16string_view text) { traces.emplace_back(text); });
    WriteLinuxFile(LinuxPath(kTarget), Dll("1.0.0.0"));
    // Each call traces the empty entry name, then the path and whether it exists, 1 or 0.
    CheckFileVersionHash(Entry(""), kTarget);
    CheckFileVersionHash(Entry(""), u"C:\\absent.dll");
    // The sink captures a local vector by reference, so it is cleared before that vector goes out
    // of scope.
    SetTraceSink(nullptr);
    EXPECT_EQ(traces, (std::vector<std::u16string>{
                          u"CheckFileVersionHash szFile  ",
                          std::u16string(u"File ") + kTarget + u" exists 1 ",
                          u"CheckFileVersionHash szFile  ",
                          u"File C:\\absent.dll exists 0 ",
                      }));
}

// The callback must be a plain function, so the reports go to a static vector; every report
// returns true.
struct Reported {
    static inline std::vector<std::pair<std::uint32_t, std::int32_t>> calls;
    static bool Record(Network::DownloadProgressInfo* info) {
        calls.emplace_back(info->context, info->percent);
        return true;
    }
};

TEST_F(FileKindTest, TheRepairDownloadsAndTestsBeforeReplacing) {
    HttpTestServer server;
    const std::string v2 = Dll("2.1.0.0"), v1 = Dll("1.0.0.0");
    server.Serve("/files/NvSign.dll", HttpReply::Text(v2));
    server.Serve("/files/old.dll", HttpReply::Text(v1));
    // A relative "remote" name is fetched from the root "base" URL.
    Model::ItemConfiguration::Instance().rootAttributes.Insert("base", server.Url("/files/"));
    const std::string md5 = TestSupport::Md5Hex(v2);
    // Content that is neither served DLL, so a replacement is visible.
    WriteLinuxFile(LinuxPath(kTarget), "installed");

    // Without a URL or without a digest nothing is fetched.
    Model::ConfigEntry noRemote = Entry(kTargetText, {{"md5", md5}});
    // No "remote" attribute means the kind cannot repair the file, reported as NotSupported; a
    // remote without a digest fails, and neither case makes a request.
    EXPECT_EQ(Fix(noRemote), S::NotSupported);
    Model::ConfigEntry noDigest = Entry(kTargetText, {{"remote", "NvSign.dll"}});
    EXPECT_EQ(Fix(noDigest), S::Failed);
    EXPECT_TRUE(server.Requests().empty());

    // A file that does not pass the entry's test stays beside the target.
    Model::ConfigEntry wrong =
        Entry(kTargetText, {{"remote", "old.dll"}, {"version", ">=2.1"}, {"md5", md5}});
    // The download of old.dll is version 1.0, which fails the entry's ">=2.1" test, so the target
    // is kept and the download stays at the target path plus ".download".
    EXPECT_EQ(Fix(wrong), S::Failed);
    EXPECT_EQ(ReadLinuxFile(LinuxPath(kTarget)), "installed");
    EXPECT_EQ(ReadLinuxFile(LinuxPath(std::u16string(kTarget) + u".download")), v1);

    // The server has nothing at gone.dll, so the download fails and the target is kept.
    Model::ConfigEntry missing = Entry(kTargetText, {{"remote", "gone.dll"}, {"md5", md5}});
    EXPECT_EQ(Fix(missing), S::Failed);
    EXPECT_EQ(ReadLinuxFile(LinuxPath(kTarget)), "installed");

    Model::ConfigEntry good =
        Entry(kTargetText, {{"remote", "NvSign.dll"}, {"version", ">=2.1"}, {"md5", md5}});
    // The context -1 arrives in each report as the unsigned 32-bit value 0xFFFFFFFF.
    WriteProgressAttributes(good, &Reported::Record, -1);
    // The vector is static, so earlier reports are cleared before this run.
    Reported::calls.clear();
    EXPECT_EQ(Fix(good), S::Ok);
    EXPECT_EQ(ReadLinuxFile(LinuxPath(kTarget)), v2);
    // After a successful repair the temporary ".download" file is gone.
    EXPECT_FALSE(std::filesystem::exists(LinuxPath(std::u16string(kTarget) + u".download")));
    // The context of the progress attributes reaches every report.
    ASSERT_FALSE(Reported::calls.empty());
    for (const auto& call : Reported::calls) EXPECT_EQ(call.first, 0xFFFFFFFFu);
    EXPECT_EQ(Reported::calls.back().second, 100);
    EXPECT_EQ(Check(good), S::Ok);
}

// An entry for the 64-bit view writes into the native System32, not SysWOW64.
TEST_F(FileKindTest, A64BitEntryRepairsTheNativeFile) {
    HttpTestServer server;
    const std::string dll = Dll("6.1.0.0");
    server.Serve("/drv.dll", HttpReply::Text(dll));
    // A full URL in "remote" is used as it stands, and "bit" 64 makes %windir%\System32 the native
    // folder instead of SysWOW64.
    Model::ConfigEntry entry = Entry(
        "%windir%\\System32\\NvKey.dll",
        {{"remote", server.Url("/drv.dll")}, {"sha1", TestSupport::Sha1Hex(dll)}, {"bit", "64"}});
    // The file is absent before the repair, so the check reports Failed.
    EXPECT_EQ(Check(entry), S::Failed);
    EXPECT_EQ(Fix(entry), S::Ok);
    EXPECT_EQ(ReadLinuxFile(LinuxPath(u"C:\\Windows\\System32\\NvKey.dll")), dll);
    EXPECT_FALSE(std::filesystem::exists(LinuxPath(u"C:\\Windows\\SysWOW64\\NvKey.dll")));
    EXPECT_EQ(Check(entry), S::Ok);
}

}  // namespace
}  // namespace Quarvel::Assistant::Testing
