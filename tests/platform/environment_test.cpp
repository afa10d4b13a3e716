/*
 * Checks the emulated environment functions against a machine image: expanding %NAME% references,
 * looking up and setting variables, and finding module, temp and special-folder paths. Tests run
 * on the fixture's default image, and one switches to an XP image partway through with UseImage,
 * after which lookups answer from that image. Setting a variable also changes the real process
 * environment, which a popen child and getenv can both see.
 */
#include <stdio.h>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "machine_fixture.h"
#include "platform/environment.h"
#include "platform/file_api.h"

namespace Quarvel::Platform::Testing {
namespace {

class EnvironmentTest : public MachineTest {
  protected:
    // Expands with room for 1024 characters and checks that the returned count includes the
    // terminator: "C:\Windows" has 10 characters, so 11 is expected.
    static std::u16string Expand(std::u16string_view text) {
        std::u16string out;
        const DWORD needed = ExpandEnvironmentStringsW(text, &out, 1024);
        EXPECT_EQ(needed, out.size() + 1);
        return out;
    }
    // A failed lookup becomes "<unset>", so missing variables compare as plain strings in the case
    // tables.
    static std::u16string Get(std::u16string_view name) {
        std::u16string value;
        return GetEnvironmentVariableW(name, &value) ? value : u"<unset>";
    }
};

TEST_F(EnvironmentTest, ExpandsKnownNamesWithoutCaseAndKeepsTheRest) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    // Names match without regard to case. An unknown name keeps its percent signs while later
    // known names still expand, and a lone or unclosed percent sign passes through unchanged.
    const std::vector<Case> cases = {
        {u"%SystemRoot%\\System32", u"C:\\Windows\\System32"},
        {u"%systemroot%", u"C:\\Windows"},
        {u"%WINDIR%", u"C:\\Windows"},
        {u"%NORVALE_NO_SUCH_VARIABLE%\\x", u"%NORVALE_NO_SUCH_VARIABLE%\\x"},
        {u"%NORVALE_NO_SUCH_VARIABLE%%SystemDrive%", u"%NORVALE_NO_SUCH_VARIABLE%C:"},
        {u"100%", u"100%"},
        {u"%%", u"%%"},
        {u"a%SystemDrive", u"a%SystemDrive"},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(c.text), c.expected);
}

TEST_F(EnvironmentTest, TooSmallBufferGetsTheNeededSizeAndNoText) {
    std::u16string out = u"untouched";
    // A 5-character buffer is too small for the 11 needed, so the call reports the size and leaves
    // the output as it was; a buffer of exactly 11 is enough.
    const DWORD needed = ExpandEnvironmentStringsW(u"%SystemRoot%", &out, 5);
    EXPECT_EQ(needed, 11u);  // "C:\Windows" and its terminator
    EXPECT_EQ(out, u"untouched");
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%SystemRoot%", &out, 11), 11u);
    EXPECT_EQ(out, u"C:\\Windows");
}

TEST_F(EnvironmentTest, TheImageSeedsTheWindowsVariables) {
    struct Case {
        const char16_t* name;
        const char16_t* value;
    };
    // The default image answers as a 32-bit process on 64-bit Windows does: ProgramFiles points at
    // the x86 folder and PROCESSOR_ARCHITEW6432 carries AMD64; "tmp" shows the lookup ignores
    // case.
    const std::vector<Case> wow64 = {
        {u"ProgramFiles", u"C:\\Program Files (x86)"},
        {u"ProgramFiles(x86)", u"C:\\Program Files (x86)"},
        {u"ProgramW6432", u"C:\\Program Files"},
        {u"CommonProgramFiles", u"C:\\Program Files (x86)\\Common Files"},
        {u"TEMP", u"C:\\Users\\User\\AppData\\Local\\Temp"},
        {u"tmp", u"C:\\Users\\User\\AppData\\Local\\Temp"},
        {u"LOCALAPPDATA", u"C:\\Users\\User\\AppData\\Local"},
        {u"APPDATA", u"C:\\Users\\User\\AppData\\Roaming"},
        {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
        {u"windir", u"C:\\Windows"},
        {u"ComSpec", u"C:\\Windows\\system32\\cmd.exe"},
        {u"USERNAME", u"User"},
        {u"COMPUTERNAME", u"NORVALE-PC"},
        {u"PROCESSOR_ARCHITECTURE", u"x86"},
        {u"PROCESSOR_ARCHITEW6432", u"AMD64"},
    };
    for (const auto& c : wow64) EXPECT_EQ(Get(c.name), c.value) << Utf16ToUtf8(c.name);

    UseImage({WindowsRelease::XP, Architecture::X86});
    const std::vector<Case> xp = {
        {u"ProgramFiles", u"C:\\Program Files"},
        {u"USERPROFILE", u"C:\\Documents and Settings\\User"},
        {u"TEMP", u"C:\\Documents and Settings\\User\\Local Settings\\Temp"},
        {u"SystemRoot", u"C:\\WINDOWS"},
        {u"ProgramFiles(x86)", u"<unset>"},
        {u"LOCALAPPDATA", u"<unset>"},
    };
    for (const auto& c : xp) EXPECT_EQ(Get(c.name), c.value) << Utf16ToUtf8(c.name);
    // A null output pointer is accepted, and a missing name still fails with
    // ERROR_ENVVAR_NOT_FOUND.
    EXPECT_FALSE(GetEnvironmentVariableW(u"LOCALAPPDATA", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

TEST_F(EnvironmentTest, SetVariablesReachChildProcesses) {
    ASSERT_TRUE(SetEnvironmentVariableW(u"AppPath", u"Z:\\opt\\norvale"));
    EXPECT_EQ(Get(u"APPPATH"), u"Z:\\opt\\norvale");
    EXPECT_EQ(Expand(u"%apppath%\\Download"), u"Z:\\opt\\norvale\\Download");
    // The shell sees the variable under the exact case it was set with, so the value reached the
    // real process environment.
    FILE* child = ::popen("printf %s \"$AppPath\"", "r");
    ASSERT_NE(child, nullptr);
    char buffer[128] = {};
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, child);
    ::pclose(child);
    EXPECT_EQ(std::string(buffer, got), "Z:\\opt\\norvale");

    // A null value deletes the variable even when it is named in another case, and getenv no
    // longer finds it; a name containing '=' is refused.
    ASSERT_TRUE(SetEnvironmentVariableW(u"APPPATH", nullptr));
    EXPECT_EQ(Get(u"AppPath"), u"<unset>");
    EXPECT_EQ(::getenv("AppPath"), nullptr);
    EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(EnvironmentTest, ModuleAndTempPaths) {
    std::u16string path;
    ASSERT_GT(GetModuleFileNameW(&path), 0u);
    EXPECT_EQ(path.substr(0, 3), u"Z:\\");
    // The last 14 characters are the test binary's name, "platform_tests".
    EXPECT_EQ(path.substr(path.size() - 14), u"platform_tests");
    ASSERT_GT(GetTempPathW(&path), 0u);
    // Unlike the TEMP variable, this path ends with a backslash.
    EXPECT_EQ(path, u"C:\\Users\\User\\AppData\\Local\\Temp\\");
}

TEST_F(EnvironmentTest, SpecialFoldersAreCreatedOnRequest) {
    std::u16string path;
    // With the folder removed first, the call without create fails, so the second call is the one
    // that makes the directory on the host.
    std::filesystem::remove_all(*ToLinuxPath(u"C:\\Users\\User\\AppData\\Local\\Microsoft"));
    EXPECT_FALSE(SHGetSpecialFolderPathW(&path, CSIDL_INTERNET_CACHE, FALSE));
    ASSERT_TRUE(SHGetSpecialFolderPathW(&path, CSIDL_INTERNET_CACHE, TRUE));
    EXPECT_EQ(path,
              u"C:\\Users\\User\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files");
    EXPECT_TRUE(std::filesystem::is_directory(*ToLinuxPath(path)));
    ASSERT_TRUE(SHGetSpecialFolderPathW(&path, CSIDL_PROGRAM_FILES, FALSE));
    EXPECT_EQ(path, u"C:\\Program Files (x86)");
    ASSERT_TRUE(SHGetSpecialFolderPathW(&path, CSIDL_SYSTEMX86, FALSE));
    EXPECT_EQ(path, u"C:\\Windows\\SysWOW64");
}

}  // namespace
}  // namespace Quarvel::Platform::Testing
