// The Windows version text, the generation test, WOW64 and the export lookup, answered from
// images of each release.
#include "system/os_version.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"
#include "system/file_version_api.h"
#include "system/image_system_files.h"
#include "system/pe_version_writer.h"
#include "system/wow64.h"
#include "system_fixture.h"

namespace Quarvel::System::Testing {
namespace {

using namespace Platform;

// Both keys are under HKEY_LOCAL_MACHINE; the version text is checked against the values written
// here.
constexpr char16_t kCurrentVersion[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char16_t kProductOptions[] = u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

class OsVersionTest : public SystemTest {
  protected:
    // Puts a kernel32.dll of that product version where both kinds of process read it.
    static void SetKernel32(FourPartVersion version) {
        PeVersionContent content;
        content.fileVersion = version;
        content.productVersion = version;
        // Only the two versions are set; every other field keeps PeVersionContent's default. x86
        // images have no SysWOW64 copy to write.
        const std::string pe = BuildVersionedPe(content);
        WriteLinuxFile(LinuxPath(u"C:\\Windows\\System32\\kernel32.dll"), pe);
        if (CurrentMachine().Arch() == Architecture::X64) {
            WriteLinuxFile(LinuxPath(u"C:\\Windows\\SysWOW64\\kernel32.dll"), pe);
        }
    }
    static void SetVersionValue(const char16_t* name, const char16_t* value) {
        // KEY_WOW64_64KEY writes the value into the 64-bit registry view.
        ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, kCurrentVersion, name, value, REG_SZ,
                                 KEY_WOW64_64KEY),
                  ERROR_SUCCESS);
    }
    static void SetProductType(const char16_t* type) {
        ASSERT_EQ(RegWriteString(HKEY_LOCAL_MACHINE, kProductOptions, u"ProductType", type),
                  ERROR_SUCCESS);
    }
    // Writes ProductSuite as REG_MULTI_SZ through EncodeRegMultiString, opening the key with full
    // access.
    static void SetSuite(const std::vector<std::u16string>& suites) {
        UniqueHKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductOptions, 0, KEY_ALL_ACCESS, key.Put()),
                  ERROR_SUCCESS);
        const RegistryBytes data = EncodeRegMultiString(suites);
        ASSERT_EQ(RegSetValueExW(key.Get(), u"ProductSuite", REG_MULTI_SZ, data.data(),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }
};

// Each expected text has the form "Microsoft", then the name, then the edition word, then the
// service pack, then "(build N)". Only Vista and later end with a bitness word. Windows 8.1 has no
// service pack.
TEST_F(OsVersionTest, EachReleaseAsANewImageHasIt) {
    struct Case {
        WindowsRelease release;
        Architecture arch;
        const char16_t* text;
    };
    const Case cases[] = {
        {WindowsRelease::XP, Architecture::X86, u"Microsoft Windows XP  专业版 SP3 (build 2600)"},
        {WindowsRelease::XP, Architecture::X64,
         u"Microsoft Windows XP Professional x64 Edition SP2 (build 3790)"},
        {WindowsRelease::Win7, Architecture::X64,
         u"Microsoft Windows 7 专业版 SP1 (build 7601) 64位"},
        {WindowsRelease::Win7, Architecture::X86,
         u"Microsoft Windows 7 专业版 SP1 (build 7601) 32位"},
        {WindowsRelease::Win81, Architecture::X64,
         u"Microsoft Windows 8.1 专业版 (build 9600) 64位"},
        // Windows 10 has no name of its own here: two blanks stand before the build.
        {WindowsRelease::Win10, Architecture::X64, u"Microsoft  (build 19041) 64位"},
    };
    for (const Case& c : cases) {
        UseImage(c.release, c.arch);
        EXPECT_EQ(Utf16ToUtf8(GetOsVersionString()), Utf16ToUtf8(c.text));
    }
}

// The kernel32.dll version picks the name and the build; for example, "unnamed minor" with
// 6.4.9841 gives no name and build 9841. ProductType, EditionID, ProductSuite and CSDVersion pick
// the edition and the service pack. A major version below 5 gives a fixed unknown-version text.
TEST_F(OsVersionTest, EditionsServersAndServicePacks) {
    struct Case {
        const char* name;
        WindowsRelease release;
        Architecture arch;
        FourPartVersion kernel32;
        const char16_t* productType;
        const char16_t* edition;
        std::vector<std::u16string> suites;
        const char16_t* csd;
        const char16_t* text;
    };
    const Case cases[] = {
        {"ultimate",
         WindowsRelease::Win7,
         Architecture::X64,
         {6, 1, 7601, 1},
         u"WinNT",
         u"Ultimate",
         {},
         u"Service Pack 1",
         u"Microsoft Windows 7 旗舰版 SP1 (build 7601) 64位"},
        {"vista type 5 has no edition word",
         WindowsRelease::Win7,
         Architecture::X86,
         {6, 0, 6002, 1},
         u"WinNT",
         u"HomeBasicN",
         {},
         u"Service Pack 2",
         u"Microsoft Windows Vista SP2 (build 6002) 32位"},
        {"server 2008 R2",
         WindowsRelease::Win7,
         Architecture::X64,
         {6, 1, 7601, 1},
         u"ServerNT",
         u"ServerEnterprise",
         {},
         u"Service Pack 1",
         u"Microsoft Windows Server 2008 R2 企业版 SP1 (build 7601) 64位"},
        {"no service pack adds nothing",
         WindowsRelease::Win7,
         Architecture::X64,
         {6, 1, 7600, 1},
         u"WinNT",
         u"Enterprise",
         {},
         u"",
         u"Microsoft Windows 7 企业版 (build 7600) 64位"},
        {"unnamed minor",
         WindowsRelease::Win7,
         Architecture::X64,
         {6, 4, 9841, 0},
         u"WinNT",
         u"Starter",
         {},
         u"",
         u"Microsoft  初级版 (build 9841) 64位"},
        {"xp home",
         WindowsRelease::XP,
         Architecture::X86,
         {5, 1, 2600, 1},
         u"WinNT",
         u"",
         {u"Personal"},
         u"Service Pack 2",
         u"Microsoft Windows XP  家庭版 SP2 (build 2600)"},
        {"2000 datacenter",
         WindowsRelease::XP,
         Architecture::X86,
         {5, 0, 2195, 1},
         u"ServerNT",
         u"",
         {u"DataCenter", u"Enterprise"},
         u"Service Pack 4",
         u"Microsoft Windows 2000 数据中心版 SP4 (build 2195)"},
        {"2003 enterprise",
         WindowsRelease::XP,
         Architecture::X86,
         {5, 2, 3790, 1},
         u"ServerNT",
         u"",
         {u"Enterprise"},
         u"Service Pack 2",
         u"Microsoft Windows Server 2003 Enterprise Edition SP2 (build 3790)"},
        {"2003 x64 standard",
         WindowsRelease::XP,
         Architecture::X64,
         {5, 2, 3790, 1},
         u"ServerNT",
         u"",
         {},
         u"Service Pack 2",
         u"Microsoft Windows Server 2003 Standard x64 Edition SP2 (build 3790)"},
        {"storage server",
         WindowsRelease::XP,
         Architecture::X86,
         {5, 2, 3790, 1},
         u"ServerNT",
         u"",
         {u"Storage Server"},
         u"",
         u"Microsoft Windows Storage Server 2003 Standard Edition (build 3790)"},
        {"every Service Pack becomes SP",
         WindowsRelease::Win7,
         Architecture::X64,
         {6, 1, 7601, 1},
         u"WinNT",
         u"Professional",
         {},
         u"Service Pack 1 (Service Pack 2)",
         u"Microsoft Windows 7 专业版 SP1 (SP2) (build 7601) 64位"},
        {"before Windows 2000",
         WindowsRelease::XP,
         Architecture::X86,
         {4, 0, 1381, 1},
         u"WinNT",
         u"",
         {},
         u"Service Pack 6",
         u"未知版本的Windows"},
    };
    for (const Case& c : cases) {
        // A fresh image for each case, so suites written by an earlier case do not remain.
        UseImage(c.release, c.arch);
        SetKernel32(c.kernel32);
        SetProductType(c.productType);
        SetVersionValue(u"EditionID", c.edition);
        SetVersionValue(u"CSDVersion", c.csd);
        // Cases with no suites keep whatever ProductSuite the new image already has.
        if (!c.suites.empty()) SetSuite(c.suites);
        EXPECT_EQ(Utf16ToUtf8(GetOsVersionString()), Utf16ToUtf8(c.text)) << c.name;
    }
}

TEST_F(OsVersionTest, ErrorWithoutAVersionToRead) {
    // On the fixture's starting image the version is read from the SysWOW64 copy, so removing that
    // copy alone gives "Error".
    std::filesystem::remove(LinuxPath(u"C:\\Windows\\SysWOW64\\kernel32.dll"));
    EXPECT_EQ(Utf16ToUtf8(GetOsVersionString()), "Error");

    UseImage(WindowsRelease::Win7, Architecture::X64);
    // Both trees are deleted while the process counts as 64-bit; the read that should fail is then
    // done as a 32-bit process.
    SetProcessIs32Bit(false);
    for (const char16_t* key :
         {u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT", u"SOFTWARE\\Microsoft\\Windows NT"}) {
        ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    }
    SetProcessIs32Bit(true);
    EXPECT_EQ(Utf16ToUtf8(GetOsVersionString()), "Error");
}

// A 32-bit process reads the kernel32.dll that System32 resolves to for it: SysWOW64's.
TEST_F(OsVersionTest, A32BitProcessReadsTheRedirectedKernel32) {
    PeVersionContent content;
    // Build 7777 differs from the image's 7601, which shows which copy each kind of process read:
    // 7777 from SysWOW64 under WOW64, 7601 from System32 otherwise.
    content.fileVersion = content.productVersion = {6, 1, 7777, 0};
    WriteLinuxFile(LinuxPath(u"C:\\Windows\\SysWOW64\\kernel32.dll"), BuildVersionedPe(content));
    EXPECT_TRUE(IsWow64());
    EXPECT_EQ(Utf16ToUtf8(GetOsVersionString()),
              Utf16ToUtf8(u"Microsoft Windows 7 专业版 SP1 (build 7777) 64位"));
    SetProcessIs32Bit(false);
    EXPECT_FALSE(IsWow64());
    EXPECT_EQ(Utf16ToUtf8(GetOsVersionString()),
              Utf16ToUtf8(u"Microsoft Windows 7 专业版 SP1 (build 7601) 64位"));
}

// The result is true from major 6 on, and all three outputs are filled even when it is false (XP
// gives 5.1.2600). 8.1 and 10 both give 6.2.9200.
TEST_F(OsVersionTest, IsVistaOrLaterFillsTheVersionWhateverItSays) {
    struct Case {
        WindowsRelease release;
        bool vista;
        DWORD major, minor, build;
    };
    // Without a compatibility manifest Windows 8.1 and later report 6.2.9200.
    const Case cases[] = {
        {WindowsRelease::XP, false, 5, 1, 2600},
        {WindowsRelease::Win7, true, 6, 1, 7601},
        {WindowsRelease::Win81, true, 6, 2, 9200},
        {WindowsRelease::Win10, true, 6, 2, 9200},
    };
    for (const Case& c : cases) {
        UseImage(c.release, Architecture::X86);
        DWORD major = 0, minor = 0, build = 0;
        EXPECT_EQ(IsVistaOrLater(&major, &minor, &build), c.vista);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        EXPECT_EQ(build, c.build);
    }
    // The call without arguments runs on the last image set, Windows 10 x86.
    EXPECT_TRUE(IsVistaOrLater());
}

// Disabling and reverting succeed only under WOW64. Redirection reads as off after the disable in
// every case, and only under WOW64 does the revert turn it back on. For example, a 64-bit process
// on Win7 x64 gets FALSE from both calls, and redirection stays off.
TEST_F(OsVersionTest, RedirectionSwitchActsOnlyUnderWow64) {
    struct Case {
        WindowsRelease release;
        Architecture arch;
        bool process32;
        bool wow64;
    };
    const Case cases[] = {
        {WindowsRelease::Win7, Architecture::X64, true, true},
        {WindowsRelease::XP, Architecture::X64, true, true},
        {WindowsRelease::Win7, Architecture::X64, false, false},
        {WindowsRelease::Win7, Architecture::X86, true, false},
        {WindowsRelease::XP, Architecture::X86, true, false},
    };
    for (const Case& c : cases) {
        UseImage(c.release, c.arch);
        SetProcessIs32Bit(c.process32);
        EXPECT_EQ(IsWow64(), c.wow64);
        // Redirection exists only under WOW64.
        EXPECT_EQ(DisableWow64Redirection() != FALSE, c.wow64);
        EXPECT_FALSE(Wow64FsRedirectionEnabled());
        EXPECT_EQ(RevertWow64Redirection() != FALSE, c.wow64);
        EXPECT_EQ(Wow64FsRedirectionEnabled(), c.wow64);
    }
}

// Module names match in any case and with or without ".dll", but export names are case-sensitive
// ("isWow64Process" is not found). Which exports exist depends on release and architecture.
TEST_F(OsVersionTest, LoadProcFindsWhatTheReleaseExports) {
    struct Case {
        WindowsRelease release;
        Architecture arch;
        const char16_t* module;
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {WindowsRelease::XP, Architecture::X86, u"kernel32", "IsWow64Process", true},
        {WindowsRelease::XP, Architecture::X86, u"kernel32", "Wow64DisableWow64FsRedirection",
         false},
        {WindowsRelease::XP, Architecture::X64, u"KERNEL32.DLL", "Wow64DisableWow64FsRedirection",
         true},
        {WindowsRelease::XP, Architecture::X64, u"kernel32", "GetProductInfo", false},
        {WindowsRelease::Win7, Architecture::X86, u"kernel32", "GetProductInfo", true},
        {WindowsRelease::XP, Architecture::X86, u"Advapi32.dll", "RegDeleteKeyExW", false},
        {WindowsRelease::Win7, Architecture::X86, u"Advapi32.dll", "RegDeleteKeyExW", true},
        {WindowsRelease::Win7, Architecture::X64, u"kernel32", "isWow64Process", false},
        {WindowsRelease::Win7, Architecture::X64, u"user32", "GetShellWindow", false},
    };
    for (const Case& c : cases) {
        UseImage(c.release, c.arch);
        EXPECT_EQ(LoadProc(c.module, c.name) != nullptr, c.found)
            << Utf16ToUtf8(c.module) << " " << c.name;
    }
}

TEST_F(OsVersionTest, NewImagesCarryTheirReleasesKernel32) {
    struct Case {
        WindowsRelease release;
        Architecture arch;
    };
    for (const Case& c : {Case{WindowsRelease::XP, Architecture::X86},
                          Case{WindowsRelease::Win81, Architecture::X64},
                          Case{WindowsRelease::Win10, Architecture::X86}}) {
        UseImage(c.release, c.arch);
        const FourPartVersion expected = Kernel32Version(c.release, c.arch);
        std::vector<std::u16string> folders = {u"C:\\Windows\\System32"};
        if (c.arch == Architecture::X64) folders.push_back(u"C:\\Windows\\SysWOW64");
        // As a 64-bit process, System32 is not redirected to SysWOW64, so each folder's own copy
        // is read. Only the product version is compared.
        SetProcessIs32Bit(false);
        for (const std::u16string& folder : folders) {
            VS_FIXEDFILEINFO info{};
            ASSERT_TRUE(GetFileVersion(folder + u"\\kernel32.dll", &info));
            EXPECT_EQ(info.dwProductVersionMS, VersionHigh(expected));
            EXPECT_EQ(info.dwProductVersionLS, VersionLow(expected));
        }
    }
}

}  // namespace
}  // namespace Quarvel::System::Testing
