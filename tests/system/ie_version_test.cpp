// Internet Explorer's version text and the path of iexplore.exe, in the process's view.
#include "system/ie_version.h"
#include "platform/registry_api.h"
#include "system_fixture.h"

namespace Quarvel::System::Testing {
namespace {

using namespace Platform;

constexpr char16_t kIeKey[] = u"SOFTWARE\\Microsoft\\Internet Explorer";
constexpr char16_t kAppPath[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";

class IeVersionTest : public SystemTest {};

TEST_F(IeVersionTest, VersionPrefersSvcVersion) {
    EXPECT_EQ(Utf16ToUtf8(GetIeVersion()), "11.0.9600.19180");
    UseImage(WindowsRelease::XP, Architecture::X86);
    EXPECT_EQ(Utf16ToUtf8(GetIeVersion()), "8.0.6001.18702");

    UseImage(WindowsRelease::Win7, Architecture::X64);
    // A value that cannot be read as text counts as absent.
    ASSERT_EQ(RegWriteDword(HKEY_LOCAL_MACHINE, kIeKey, u"svcVersion", 11), ERROR_SUCCESS);
    EXPECT_EQ(Utf16ToUtf8(GetIeVersion()), "9.11.9600.19180");
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, kIeKey, u"Version", std::u16string(600, u'9')),
              ERROR_SUCCESS);
    EXPECT_EQ(GetIeVersion(), u"");
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, kIeKey), ERROR_SUCCESS);
    EXPECT_EQ(GetIeVersion(), u"");
}

TEST_F(IeVersionTest, PathFromAppPathsThenProgramFiles) {
    const std::u16string x86 = u"C:\\Program Files (x86)\\Internet Explorer\\IEXPLORE.EXE";
    EXPECT_EQ(Utf16ToUtf8(GetIePath()), Utf16ToUtf8(x86));

    // A registered path that is not there gives way to the program folder's browser.
    const std::u16string moved = u"C:\\Browsers\\iexplore.exe";
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, kAppPath, u"", moved), ERROR_SUCCESS);
    EXPECT_EQ(Utf16ToUtf8(GetIePath()), "C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe");

    // Neither there: the registered text all the same.
    std::filesystem::remove(LinuxPath(x86));
    EXPECT_EQ(Utf16ToUtf8(GetIePath()), Utf16ToUtf8(moved));

    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, kAppPath), ERROR_SUCCESS);
    EXPECT_EQ(GetIePath(), u"");
}

}  // namespace
}  // namespace Quarvel::System::Testing
