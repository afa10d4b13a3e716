// GetFileVersion and the version calls under it, on files of the machine image.
#include <vector>
#include "common/last_error.h"

#include "system/file_version_api.h"
#include "system/pe_version_reader.h"
#include "system/pe_version_writer.h"
#include "system_fixture.h"

namespace Quarvel::System::Testing {
namespace {

using Platform::Architecture;
using Platform::WindowsRelease;

// File and product version are both set to the given four parts.
class FileVersionTest : public SystemTest {
  protected:
    static std::string Pe(FourPartVersion version) {
        PeVersionContent content;
        content.fileVersion = version;
        content.productVersion = version;
        return BuildVersionedPe(content);
    }
};

TEST_F(FileVersionTest, ReadsTheFileThePathNames) {
    WriteLinuxFile(LinuxPath(u"C:\\Program Files\\Bank\\Control.dll"), Pe({1, 0, 2, 8}));
    // Plain text, so it is no program file at all.
    WriteLinuxFile(LinuxPath(u"C:\\Program Files\\Bank\\notes.txt"), "not a program");
    struct Case {
        const char16_t* path;
        bool found;
        DWORD error;  // when not found
    };
    // Names match without regard to case. A missing file and a missing folder give different
    // errors, the text file gives 193, and the folder itself is refused.
    const Case cases[] = {
        {u"C:\\Program Files\\Bank\\Control.dll", true, 0},
        {u"c:\\PROGRAM FILES\\bank\\CONTROL.DLL", true, 0},
        {u"C:\\Program Files\\Bank\\missing.dll", false, ERROR_FILE_NOT_FOUND},
        {u"C:\\Program Files\\Nowhere\\missing.dll", false, ERROR_PATH_NOT_FOUND},
        {u"C:\\Program Files\\Bank\\notes.txt", false, 193},
        {u"C:\\Program Files\\Bank", false, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        VS_FIXEDFILEINFO info{};
        // Cleared so that the error compared is the one from this call.
        SetLastError(0);
        EXPECT_EQ(GetFileVersion(c.path, &info), c.found) << Utf16ToUtf8(c.path);
        if (c.found) {
            EXPECT_EQ(info.dwFileVersionMS, 0x00010000u);
            EXPECT_EQ(info.dwFileVersionLS, 0x00020008u);
        } else {
            EXPECT_EQ(GetLastError(), c.error) << Utf16ToUtf8(c.path);
        }
    }
}

// A WOW64 thread reads SysWOW64 through System32 until it turns redirection off.
TEST_F(FileVersionTest, System32IsRedirectedForA32BitProcess) {
    // Different versions in the two folders show which file a read reached.
    WriteLinuxFile(LinuxPath(u"C:\\Windows\\System32\\probe.dll"), Pe({6, 4, 0, 0}));
    WriteLinuxFile(LinuxPath(u"C:\\Windows\\SysWOW64\\probe.dll"), Pe({3, 2, 0, 0}));
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(GetFileVersion(u"C:\\Windows\\System32\\probe.dll", &info));
    // 3.2 is the SysWOW64 copy, read through the System32 path.
    EXPECT_EQ(info.dwFileVersionMS, 0x00030002u);
    void* old = nullptr;
    ASSERT_TRUE(Platform::Wow64DisableWow64FsRedirection(&old));
    ASSERT_TRUE(GetFileVersion(u"C:\\Windows\\System32\\probe.dll", &info));
    Platform::Wow64RevertWow64FsRedirection(old);
    // 6.4 is the real System32 copy, read while redirection was off.
    EXPECT_EQ(info.dwFileVersionMS, 0x00060004u);
}

// A caller's buffer shorter than the resource never lets the query read past it.
TEST_F(FileVersionTest, AShortBufferIsNeverReadPast) {
    const std::u16string path = u"C:\\Program Files\\Bank\\Control.dll";
    WriteLinuxFile(LinuxPath(path), Pe({1, 0, 2, 8}));
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    ASSERT_GT(size, 100u);
    // Tries 40 bytes, 91 bytes and the full size. The root query "\" succeeds only when the copied
    // length covers kFixedFileInfoOffset plus the fixed-info struct.
    for (DWORD length : {DWORD{40}, DWORD{91}, size}) {
        std::vector<std::uint8_t> data(length);
        // The copy succeeds even for a short buffer, filling only what fits.
        ASSERT_TRUE(GetFileVersionInfoW(path, handle, length, data.data()));
        const void* fixed = nullptr;
        std::uint32_t fixedLength = 0;
        EXPECT_EQ(VerQueryValueW(data.data(), u"\\", &fixed, &fixedLength) != FALSE,
                  length >= kFixedFileInfoOffset + sizeof(VS_FIXEDFILEINFO))
            << length;
    }
    std::vector<std::uint8_t> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, handle, size, data.data()));
    const void* value = nullptr;
    std::uint32_t length = 0;
    // Even with the whole buffer, this string entry is not found in a resource that Pe fills with
    // only the two fixed versions.
    EXPECT_FALSE(
        VerQueryValueW(data.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
}

}  // namespace
}  // namespace Quarvel::System::Testing
