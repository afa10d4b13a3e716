/*
 * Checks the machine image that the fixture builds: for each release and architecture, the
 * registry values and the drive_c folder layout it must carry; that Create refuses to overwrite an
 * existing image unless forced; that first use of an empty directory builds a default image; and
 * the order in which the default machine directory is chosen. Each test starts on a fresh image
 * from MachineTest. Tests switch images with UseImage, which resets the current machine before
 * creating the next one in a new numbered folder. ScopedEnv sets or removes an environment
 * variable for one scope, so the directory lookup can be driven without leaking into later tests.
 */
#include <stdlib.h>

#include "machine_fixture.h"
#include "platform/registry_api.h"

namespace Quarvel::Platform::Testing {
namespace {

class MachineImageTest : public MachineTest {};

// One expected image per case. options go to UseImage, the strings are read back from the
// registry, and the two folder names are relative to drive_c. windowsFolder is WINDOWS for XP and
// Windows otherwise, and profile is the temp or cache folder that must exist.
struct ReleaseCase {
    ImageOptions options;
    const char16_t* currentVersion;
    const char16_t* buildNumber;
    const char16_t* csdVersion;  // null: the value must be absent
    const char16_t* ieVersion;
    const char16_t* ieSvcVersion;  // null: absent
    const char* windowsFolder;
    const char* profile;
};

TEST_F(MachineImageTest, EachReleaseHasTheRegistryAndFoldersWindowsKeeps) {
    const std::vector<ReleaseCase> cases = {
        {{WindowsRelease::XP, Architecture::X86},
         u"5.1",
         u"2600",
         u"Service Pack 3",
         u"8.0.6001.18702",
         nullptr,
         "WINDOWS",
         "Documents and Settings/User/Local Settings/Temp"},
        {{WindowsRelease::Win7, Architecture::X64},
         u"6.1",
         u"7601",
         u"Service Pack 1",
         u"9.11.9600.19180",
         u"11.0.9600.19180",
         "Windows",
         "Users/User/AppData/Local/Temp"},
        {{WindowsRelease::Win81, Architecture::X64},
         u"6.3",
         u"9600",
         nullptr,
         u"9.11.9600.19101",
         u"11.0.9600.19101",
         "Windows",
         "Users/User/AppData/Local/Microsoft/Windows/INetCache"},
        {{WindowsRelease::Win10, Architecture::X86},
         u"6.3",
         u"19045",
         nullptr,
         u"9.11.19041.0",
         u"11.1.19041.0",
         "Windows",
         "Users/User/AppData/Local/Temp"},
    };
    const std::u16string nt = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    for (const auto& c : cases) {
        // Failures are labelled with folder and profile, which together tell the four cases apart.
        SCOPED_TRACE(c.windowsFolder + std::string(" ") + c.profile);
        UseImage(c.options);
        EXPECT_EQ(CurrentMachine().Windows(), c.options.windows);
        EXPECT_EQ(CurrentMachine().Arch(), c.options.arch);
        std::u16string text;
        ASSERT_EQ(RegReadString(HKEY_LOCAL_MACHINE, nt, u"CurrentVersion", &text), ERROR_SUCCESS);
        EXPECT_EQ(text, c.currentVersion);
        ASSERT_EQ(RegReadString(HKEY_LOCAL_MACHINE, nt, u"CurrentBuildNumber", &text),
                  ERROR_SUCCESS);
        EXPECT_EQ(text, c.buildNumber);
        // The return code is kept rather than asserted, because for releases without a service
        // pack the failed read is the expected result; text is compared only when a value is
        // expected.
        const LONG csd = RegReadString(HKEY_LOCAL_MACHINE, nt, u"CSDVersion", &text);
        if (c.csdVersion) {
            EXPECT_EQ(text, c.csdVersion);
        } else {
            EXPECT_EQ(csd, ERROR_FILE_NOT_FOUND);
        }
        const std::u16string ie = u"SOFTWARE\\Microsoft\\Internet Explorer";
        ASSERT_EQ(RegReadString(HKEY_LOCAL_MACHINE, ie, u"Version", &text), ERROR_SUCCESS);
        EXPECT_EQ(text, c.ieVersion);
        const LONG svc = RegReadString(HKEY_LOCAL_MACHINE, ie, u"svcVersion", &text);
        if (c.ieSvcVersion) {
            EXPECT_EQ(text, c.ieSvcVersion);
        } else {
            EXPECT_EQ(svc, ERROR_FILE_NOT_FOUND);
        }
        ASSERT_EQ(
            RegReadString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                          u"ProductType", &text),
            ERROR_SUCCESS);
        EXPECT_EQ(text, u"WinNT");
        DWORD major = 0;
        const LONG majorRc =
            RegReadDword(HKEY_LOCAL_MACHINE, nt, u"CurrentMajorVersionNumber", &major);
        // Only the Win10 image carries CurrentMajorVersionNumber, with value 10, even though its
        // CurrentVersion string is still 6.3; the other three releases must lack it.
        if (c.options.windows == WindowsRelease::Win10) {
            EXPECT_EQ(major, 10u);
        } else {
            EXPECT_EQ(majorRc, ERROR_FILE_NOT_FOUND);
        }
        // SysWOW64 and Program Files (x86) exist exactly when the image is X64: Win7 and Win81
        // have both, XP and Win10 here have neither.
        const bool x64 = c.options.arch == Architecture::X64;
        EXPECT_EQ(std::filesystem::is_directory(DriveC() / c.windowsFolder / "SysWOW64"), x64);
        EXPECT_EQ(std::filesystem::is_directory(DriveC() / "Program Files (x86)"), x64);
        EXPECT_TRUE(std::filesystem::is_directory(DriveC() / c.profile));
        // The hosts file is read in binary mode, so the CRLF ending of the expected sample line
        // must match byte for byte.
        const std::string hosts =
            ReadText(DriveC() / c.windowsFolder / "System32" / "drivers" / "etc" / "hosts");
        EXPECT_NE(hosts.find("# This is a sample HOSTS file used by Microsoft TCP/IP for "
                             "Windows.\r\n"),
                  std::string::npos);
    }
}

// A marker written into the current image must survive a Create without force, which fails with
// ERROR_ALREADY_EXISTS, and must be gone after a forced Create rebuilds the same directory as
// Win10 on X64.
TEST_F(MachineImageTest, CreateRefusesAnExistingImageUnlessForced) {
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, u"Software\\Quarvel", u"Marker", 1), ERROR_SUCCESS);
    // The current machine is dropped before Create touches its directory; the next registry call
    // brings it back from dir_, as the marker read that follows shows.
    ResetCurrentMachine();
    EXPECT_EQ(MachineImage::Create(dir_, {}, false), HResultFromWin32(ERROR_ALREADY_EXISTS));
    DWORD marker = 0;
    EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, u"Software\\Quarvel", u"Marker", &marker),
              ERROR_SUCCESS);
    ResetCurrentMachine();
    ASSERT_EQ(MachineImage::Create(dir_, {WindowsRelease::Win10, Architecture::X64}, true), S_OK);
    EXPECT_EQ(CurrentMachine().Windows(), WindowsRelease::Win10);
    EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, u"Software\\Quarvel", u"Marker", &marker),
              ERROR_FILE_NOT_FOUND);
}

// With nothing in the folder, the first CurrentMachine call creates an image with default options,
// which this test pins as Win7 on X64, along with machine.sqlite and drive_c/Windows.
TEST_F(MachineImageTest, FirstUseCreatesTheDefaultImage) {
    ResetCurrentMachine();
    SetMachineDirectory(root_ / "fresh");
    EXPECT_EQ(CurrentMachine().Windows(), WindowsRelease::Win7);
    EXPECT_EQ(CurrentMachine().Arch(), Architecture::X64);
    EXPECT_TRUE(std::filesystem::exists(root_ / "fresh" / "machine.sqlite"));
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "fresh" / "drive_c" / "Windows"));
}

// Restores an environment variable when the test ends.
class ScopedEnv {
  public:
    // The old value is saved only if the variable was set, so the destructor can tell unset from
    // set-to-empty; a null value unsets the variable for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    // Only the caller's pointer is kept, so the name must outlive the object; the string literals
    // used here do.
    const char* name_;
    std::optional<std::string> old_;
};

// Clearing the explicit directory with an empty path makes the lookup fall back to
// NORVALE_MACHINE, then XDG_DATA_HOME plus norvale/machine, then HOME plus
// .local/share/norvale/machine. dir_ is set back at the end so the rest of the test runs on the
// fixture's image.
TEST_F(MachineImageTest, DirectoryPrecedenceIsSetThenEnvironmentThenDataHomeThenHome) {
    EXPECT_EQ(DefaultMachineDirectory(), dir_);
    SetMachineDirectory({});
    ScopedEnv home("HOME", "/home/someone");
    {
        ScopedEnv machine("NORVALE_MACHINE", nullptr);
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(DefaultMachineDirectory(), "/home/someone/.local/share/norvale/machine");
        // data2 overrides the same variable inside the scope. It saved the unset state left by
        // data, so on leaving the scope it unsets the variable, and then data restores the value
        // from before the test.
        ScopedEnv data2("XDG_DATA_HOME", "/data");
        EXPECT_EQ(DefaultMachineDirectory(), "/data/norvale/machine");
        ScopedEnv machine2("NORVALE_MACHINE", "/images/one");
        EXPECT_EQ(DefaultMachineDirectory(), "/images/one");
    }
    SetMachineDirectory(dir_);
}

}  // namespace
}  // namespace Quarvel::Platform::Testing
