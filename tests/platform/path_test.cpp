#include <thread>

#include "common/last_error.h"
#include "machine_fixture.h"
#include "platform/file_api.h"
#include "platform/path_mapping.h"

namespace Quarvel::Platform::Testing {
namespace {

class PathTest : public MachineTest {
  protected:
    // Builds expected strings under the current dir_; because UseImage moves dir_ to a new folder,
    // call this after switching images.
    std::string UnderC(const std::string& rest) const { return (DriveC() / rest).string(); }
};

TEST_F(PathTest, WindowsPathsMapToTheImageAndTheRoot) {
    struct Case {
        const char16_t* windows;
        std::string linux;
    };
    const std::vector<Case> cases = {
        {u"c:\\WINDOWS\\system32\\DRIVERS\\etc\\HOSTS",
         UnderC("Windows/System32/drivers/etc/hosts")},
        {u"C:/Program Files/Common Files", UnderC("Program Files/Common Files")},
        {u"\\\\?\\C:\\Windows\\notepad.exe", UnderC("Windows/notepad.exe")},
        {u"\\??\\C:\\ProgramData", UnderC("ProgramData")},
        {u"C:\\Windows\\.\\Temp\\", UnderC("Windows/Temp")},
        {u"C:\\..\\..\\etc\\passwd", UnderC("etc/passwd")},
        {u"C:\\Windows\\..\\..\\..\\x", UnderC("x")},
        {u"C:", DriveC().string()},
        {u"Z:\\tmp", "/tmp"},
        {u"z:\\", "/"},
        {u"Z:\\USR\\Bin", "/usr/bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linux);
        EXPECT_EQ(ToLinuxPath(c.windows), c.linux);
    }
    // Drives other than C and Z, and UNC server paths, have no mapping and give nullopt.
    EXPECT_EQ(ToLinuxPath(u"D:\\file"), std::nullopt);
    EXPECT_EQ(ToLinuxPath(u"\\\\server\\share\\file"), std::nullopt);
}

TEST_F(PathTest, LinuxPathsMapBackToWindowsPaths) {
    EXPECT_EQ(ToWindowsPath(UnderC("Windows/System32")), u"C:\\Windows\\System32");
    EXPECT_EQ(ToWindowsPath(DriveC().string()), u"C:\\");
    EXPECT_EQ(ToWindowsPath("/usr/bin/env"), u"Z:\\usr\\bin\\env");
    EXPECT_EQ(ToWindowsPath("/"), u"Z:\\");
}

// The error codes follow the failure: an unmapped drive gives path-not-found, a name containing <
// gives invalid-name, a missing file in an existing folder gives file-not-found, and a missing
// folder gives path-not-found.
TEST_F(PathTest, UnknownDrivesAndInvalidNamesFailAsOnWindows) {
    EXPECT_EQ(GetFileAttributesW(u"Q:\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(u"C:\\a<b"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\missing.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(u"C:\\Missing\\file.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(PathTest, System32RedirectionFollowsTheThreadsSwitch) {
    // The fixture leaves a 32-bit process on an X64 image, which is the case where redirection
    // applies.
    ASSERT_TRUE(ProcessRunsUnderWow64());
    const std::string wow = UnderC("Windows/SysWOW64/kernel32.dll");
    const std::string native = UnderC("Windows/System32/kernel32.dll");
    EXPECT_EQ(ToLinuxPath(u"C:\\Windows\\System32\\kernel32.dll"), wow);
    EXPECT_EQ(ToLinuxPath(u"C:\\Windows\\Sysnative\\kernel32.dll"), native);
    EXPECT_EQ(ToLinuxPath(u"C:\\Windows\\System32\\drivers\\etc\\hosts"),
              UnderC("Windows/System32/drivers/etc/hosts"));

    void* old = nullptr;
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
    EXPECT_EQ(ToLinuxPath(u"C:\\Windows\\System32\\kernel32.dll"), native);
    std::optional<std::string> otherThread;
    // The lambda runs on a new thread, which starts with redirection on, so it still maps to
    // SysWOW64 while this thread has it off.
    std::thread([&] { otherThread = ToLinuxPath(u"C:\\Windows\\System32\\kernel32.dll"); }).join();
    EXPECT_EQ(otherThread, wow) << "the switch belongs to the thread that turned it";
    // old carries the state returned by the disable call and must be handed back to restore it.
    ASSERT_TRUE(Wow64RevertWow64FsRedirection(old));
    EXPECT_EQ(ToLinuxPath(u"C:\\Windows\\System32\\kernel32.dll"), wow);
}

// Two cases without redirection: a 64-bit process, where turning redirection off fails with
// ERROR_INVALID_FUNCTION, and a 32-bit process on an X86 image.
TEST_F(PathTest, NativeProcessesAndX86ImagesAreNotRedirected) {
    SetProcessIs32Bit(false);
    EXPECT_EQ(ToLinuxPath(u"C:\\Windows\\System32\\x.dll"), UnderC("Windows/System32/x.dll"));
    void* old = nullptr;
    EXPECT_FALSE(Wow64DisableWow64FsRedirection(&old));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    SetProcessIs32Bit(true);
    UseImage({WindowsRelease::Win7, Architecture::X86});
    EXPECT_EQ(ToLinuxPath(u"C:\\Windows\\System32\\x.dll"), UnderC("Windows/System32/x.dll"));
}

}  // namespace
}  // namespace Quarvel::Platform::Testing
