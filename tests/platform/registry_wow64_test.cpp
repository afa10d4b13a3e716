/*
 * Checks the two registry views on an X64 image. A 32-bit process, which the fixture sets up,
 * reaches SOFTWARE through Wow6432Node unless it passes KEY_WOW64_64KEY; a 64-bit process reaches
 * the real key unless it passes KEY_WOW64_32KEY. HKEY_CLASSES_ROOT writes land under the 32-bit
 * view of machine classes, an X86 image has no Wow6432Node at all, and the version keys read the
 * same in both views. Read reads the value Where under HKEY_LOCAL_MACHINE with a chosen view mask.
 */
#include "machine_fixture.h"
#include "platform/registry_api.h"

namespace Quarvel::Platform::Testing {
namespace {

class RegistryWow64Test : public MachineTest {
  protected:
    static LONG Read(std::u16string_view path, REGSAM sam, std::u16string* value) {
        return RegReadString(HKEY_LOCAL_MACHINE, path, u"Where", value, sam);
    }
};

// A write with no flag from the 32-bit process lands in the 64-bit view under Wow6432Node. The
// 64-bit view does not have it at the plain path, and the default view finds it again at that same
// plain path.
TEST_F(RegistryWow64Test, ThirtyTwoBitViewWritesUnderWow6432Node) {
    ASSERT_TRUE(ProcessRunsUnderWow64());
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\Quarvel\\View", u"Where", u"32"),
              ERROR_SUCCESS);
    std::u16string value;
    EXPECT_EQ(Read(u"SOFTWARE\\Wow6432Node\\Quarvel\\View", KEY_WOW64_64KEY, &value),
              ERROR_SUCCESS);
    EXPECT_EQ(value, u"32");
    EXPECT_EQ(Read(u"Software\\Quarvel\\View", KEY_WOW64_64KEY, &value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Read(u"Software\\Quarvel\\View", 0, &value), ERROR_SUCCESS);
}

// The mirror case: with KEY_WOW64_64KEY the value goes to the real key, so the default 32-bit view
// cannot see it.
TEST_F(RegistryWow64Test, SixtyFourBitKeyFlagReachesTheRealKey) {
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\Quarvel\\View", u"Where", u"64",
                             REG_SZ, KEY_WOW64_64KEY),
              ERROR_SUCCESS);
    std::u16string value;
    EXPECT_EQ(Read(u"Software\\Quarvel\\View", 0, &value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Read(u"Software\\Quarvel\\View", KEY_WOW64_64KEY, &value), ERROR_SUCCESS);
    EXPECT_EQ(value, u"64");
    // A sub-key opened from a 64-bit key stays in that view.
    UniqueHKey software;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ | KEY_WOW64_64KEY,
                            software.Put()),
              ERROR_SUCCESS);
    EXPECT_EQ(RegReadString(software.Get(), u"Quarvel\\View", u"Where", &value), ERROR_SUCCESS);
}

// Switching the process to 64-bit turns WOW64 off for this test only; TearDown sets it back to
// 32-bit.
TEST_F(RegistryWow64Test, NativeProcessUsesTheRealKeyUnlessAskedForThe32BitView) {
    SetProcessIs32Bit(false);
    ASSERT_FALSE(ProcessRunsUnderWow64());
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\Quarvel\\View", u"Where", u"native"),
              ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\Quarvel\\View", u"Where", u"wow",
                             REG_SZ, KEY_WOW64_32KEY),
              ERROR_SUCCESS);
    std::u16string value;
    ASSERT_EQ(Read(u"Software\\Quarvel\\View", 0, &value), ERROR_SUCCESS);
    EXPECT_EQ(value, u"native");
    // The 64-bit process reads the Wow6432Node path directly and sees what KEY_WOW64_32KEY wrote.
    ASSERT_EQ(Read(u"Software\\Wow6432Node\\Quarvel\\View", 0, &value), ERROR_SUCCESS);
    EXPECT_EQ(value, u"wow");
}

TEST_F(RegistryWow64Test, ClassesRootIsTheViewOfMachineClasses) {
    // An empty value name is the key's default value; from the 32-bit process it ends up under
    // SOFTWARE\Wow6432Node\Classes.
    ASSERT_EQ(RegWriteString(HKEY_CLASSES_ROOT, u".norvale", u"", u"Norvale.File"), ERROR_SUCCESS);
    std::u16string value;
    EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Classes\\.norvale", u"",
                            &value, KEY_WOW64_64KEY),
              ERROR_SUCCESS);
    EXPECT_EQ(value, u"Norvale.File");
}

// On an X86 image even a 32-bit process is not under WOW64, so both view flags reach the same key
// and Wow6432Node is never created.
TEST_F(RegistryWow64Test, X86ImageHasNoRedirection) {
    UseImage({WindowsRelease::Win7, Architecture::X86});
    EXPECT_FALSE(ProcessRunsUnderWow64());
    ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\Quarvel\\View", u"Where", u"x86",
                             REG_SZ, KEY_WOW64_32KEY),
              ERROR_SUCCESS);
    std::u16string value;
    EXPECT_EQ(Read(u"Software\\Quarvel\\View", KEY_WOW64_64KEY, &value), ERROR_SUCCESS);
    UniqueHKey wow;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node", 0, KEY_READ, wow.Put()),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryWow64Test, BothViewsCarryTheVersionKeys) {
    // REGSAM{0} is this process's default, 32-bit view. Both views must give the default Win7
    // image's svcVersion prefix and CurrentVersion 6.1.
    for (REGSAM view : {REGSAM{0}, KEY_WOW64_64KEY}) {
        std::u16string value;
        EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Internet Explorer",
                                u"svcVersion", &value, view),
                  ERROR_SUCCESS);
        EXPECT_EQ(value.substr(0, 8), u"11.0.960");
        EXPECT_EQ(
            RegReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                          u"CurrentVersion", &value, view),
            ERROR_SUCCESS);
        EXPECT_EQ(value, u"6.1");
    }
    // Read through the default 32-bit view, ProgramFilesDir names the x86 folder.
    std::u16string programFiles;
    ASSERT_EQ(RegReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                            u"ProgramFilesDir", &programFiles),
              ERROR_SUCCESS);
    EXPECT_EQ(programFiles, u"C:\\Program Files (x86)");
}

}  // namespace
}  // namespace Quarvel::Platform::Testing
