/*
 * Builds the content of a new image: the default registry values, written through RegistryStore
 * into the image database, and the folder tree and hosts file below a drive C directory.
 * WriteDefaultRegistry derives the folder layout, feeds two RegistryWriter instances (machine hive
 * and users hive) through the Write* helpers, then adds the probe and security defaults. FactsOf
 * supplies the per-release strings that WriteVersionKeys copies into every software view.
 * CreateDefaultFolders maps each layout path onto the host directory with OnDriveC and ends with
 * the security module files and the optional writer set by SetImageFileWriter.
 */
#include "platform/image_defaults.h"

#include <atomic>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "common/text_convert.h"
#include "platform/probe_defaults.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"
#include "platform/registry_store.h"
#include "platform/security_settings.h"

namespace Quarvel::Platform {

namespace {

// Atomic so that SetImageFileWriter and CreateDefaultFolders may run on different threads; null
// means no extra files are written.
std::atomic<ImageFileWriter> g_imageFileWriter{nullptr};

// What the version keys of each release hold.
struct ReleaseFacts {
    const char16_t* productName;
    const char16_t* currentVersion;
    const char16_t* currentBuild;
    const char16_t* currentBuildNumber;
    const char16_t* csdVersion;  // null where the release has no service pack
    const char16_t* editionId;   // null on XP
    const char16_t* buildLab;
    // Set only for Windows 10; its presence also decides whether CurrentMinorVersionNumber,
    // DisplayVersion, ReleaseId and UBR are written.
    std::optional<DWORD> majorVersion;  // Windows 10 only
    const char16_t* ieVersion;
    // When non-null, WriteVersionKeys also writes svcVersion and Build; both XP variants leave it
    // null.
    const char16_t* ieSvcVersion;  // IE 10 and later
};

ReleaseFacts FactsOf(WindowsRelease release, Architecture arch) {
    // Both XP variants store this text as CurrentBuild, while CurrentBuildNumber carries the
    // numeric build.
    constexpr const char16_t* kXpObsoleteBuild = u"1.511.1 () (Obsolete data - do not use)";
    switch (release) {
        case WindowsRelease::XP:
            if (arch == Architecture::X64) {
                // XP Professional x64 Edition is built on Windows Server 2003.
                return {u"Microsoft Windows XP",
                        u"5.2",
                        kXpObsoleteBuild,
                        u"3790",
                        u"Service Pack 2",
                        nullptr,
                        u"3790.srv03_sp2_rtm.070216-1710",
                        std::nullopt,
                        u"8.0.6001.18702",
                        nullptr};
            }
            return {u"Microsoft Windows XP", u"5.1",  kXpObsoleteBuild,         u"2600",
                    u"Service Pack 3",       nullptr, u"2600.xpsp.080413-2111", std::nullopt,
                    u"8.0.6001.18702",       nullptr};
        case WindowsRelease::Win7:
            return {u"Windows 7 Professional",
                    u"6.1",
                    u"7601",
                    u"7601",
                    u"Service Pack 1",
                    u"Professional",
                    u"7601.win7sp1_rtm.101119-1850",
                    std::nullopt,
                    u"9.11.9600.19180",
                    u"11.0.9600.19180"};
        case WindowsRelease::Win81:
            return {u"Windows 8.1 Pro",
                    u"6.3",
                    u"9600",
                    u"9600",
                    nullptr,
                    u"Professional",
                    u"9600.winblue_rtm.130821-1623",
                    std::nullopt,
                    u"9.11.9600.19101",
                    u"11.0.9600.19101"};
        case WindowsRelease::Win10:
            return {u"Windows 10 Pro",
                    u"6.3",
                    u"19045",
                    u"19045",
                    nullptr,
                    u"Professional",
                    u"19041.vb_release.191206-1406",
                    10,
                    u"9.11.19041.0",
                    u"11.1.19041.0"};
    }
    // Reached only for a value outside the four enumerators, which then gets the Windows 7 facts.
    return FactsOf(WindowsRelease::Win7, arch);
}

// Collects the values of the default registry and stops at the first failure.
class RegistryWriter {
  public:
    // Every path given to the members below is split on backslashes and resolved from the hive
    // passed here, so one writer serves exactly one hive.
    RegistryWriter(sqlite3* db, KeyId hive) : db_(db), hive_(hive) {}

    // Creates the key without values, for keys that must exist even when empty; its result also
    // goes through Check.
    void Key(std::u16string_view path) {
        KeyId key = 0;
        Check(RegistryStore::CreatePath(db_, hive_, SplitBackslashPath(path), &key, nullptr));
    }
    void Set(std::u16string_view path, std::u16string_view name, DWORD type,
             const RegistryBytes& data) {
        // Once a failure is recorded every later Set does nothing, so the first error code is the
        // one Error reports.
        if (error_ != ERROR_SUCCESS) return;
        KeyId key = 0;
        // The value is set only when the key path could be obtained.
        if (Check(RegistryStore::CreatePath(db_, hive_, SplitBackslashPath(path), &key, nullptr))) {
            Check(RegistryStore::SetValue(db_, key, name, type, data));
        }
    }
    // The typed helpers only choose the registry type and encode the data; for example Dword(path,
    // name, 1) becomes Set with REG_DWORD and the bytes from EncodeRegDword(1).
    void Sz(std::u16string_view path, std::u16string_view name, std::u16string_view value) {
        Set(path, name, REG_SZ, EncodeRegString(value));
    }
    void ExpandSz(std::u16string_view path, std::u16string_view name, std::u16string_view value) {
        Set(path, name, REG_EXPAND_SZ, EncodeRegString(value));
    }
    void Dword(std::u16string_view path, std::u16string_view name, DWORD value) {
        Set(path, name, REG_DWORD, EncodeRegDword(value));
    }
    void MultiSz(std::u16string_view path, std::u16string_view name,
                 const std::vector<std::u16string>& value) {
        Set(path, name, REG_MULTI_SZ, EncodeRegMultiString(value));
    }
    LONG Error() const { return error_; }

  private:
    // Keeps the first non-success code and drops later ones; the return value reports this call
    // alone, which lets Set skip SetValue when CreatePath failed.
    bool Check(LONG rc) {
        if (error_ == ERROR_SUCCESS) error_ = rc;
        return rc == ERROR_SUCCESS;
    }
    sqlite3* db_;
    KeyId hive_;
    LONG error_ = ERROR_SUCCESS;
};

// The keys that both registry views of an x64 Windows carry with the same content.
std::vector<std::u16string> SoftwareRoots(Architecture arch) {
    // On x64 the same values go into both the native view and the 32-bit view; other architectures
    // have only the native one.
    if (arch == Architecture::X64) return {u"SOFTWARE", u"SOFTWARE\\Wow6432Node"};
    return {u"SOFTWARE"};
}

// For each software view writes the NT version, Internet Explorer and program-folder values; the
// profile path and the product type go in once after the loop because they are not per view. On an
// x64 image the loop runs twice, first under SOFTWARE, then under SOFTWARE\Wow6432Node.
void WriteVersionKeys(RegistryWriter& hklm, const ImageOptions& options,
                      const ImageIdentity& identity, const WindowsLayout& layout) {
    const ReleaseFacts facts = FactsOf(options.windows, options.arch);
    for (const auto& software : SoftwareRoots(options.arch)) {
        const std::u16string nt = software + u"\\Microsoft\\Windows NT\\CurrentVersion";
        hklm.Sz(nt, u"ProductName", facts.productName);
        hklm.Sz(nt, u"CurrentVersion", facts.currentVersion);
        hklm.Sz(nt, u"CurrentBuild", facts.currentBuild);
        hklm.Sz(nt, u"CurrentBuildNumber", facts.currentBuildNumber);
        // x64 images report a multiprocessor kernel, others a uniprocessor one.
        hklm.Sz(nt, u"CurrentType",
                options.arch == Architecture::X64 ? u"Multiprocessor Free" : u"Uniprocessor Free");
        hklm.Sz(nt, u"BuildLab", facts.buildLab);
        // Windows 8.1 and 10 have no CSDVersion and so write none.
        if (facts.csdVersion) hklm.Sz(nt, u"CSDVersion", facts.csdVersion);
        if (options.windows == WindowsRelease::Win7) hklm.Sz(nt, u"CSDBuildNumber", u"1130");
        // Only XP lacks an edition, so XP gets neither EditionID nor InstallationType.
        if (facts.editionId) {
            hklm.Sz(nt, u"EditionID", facts.editionId);
            hklm.Sz(nt, u"InstallationType", u"Client");
        }
        if (facts.majorVersion) {
            hklm.Dword(nt, u"CurrentMajorVersionNumber", *facts.majorVersion);
            hklm.Dword(nt, u"CurrentMinorVersionNumber", 0);
            hklm.Sz(nt, u"DisplayVersion", u"22H2");
            hklm.Sz(nt, u"ReleaseId", u"2009");
            hklm.Dword(nt, u"UBR", 2965);
        }
        hklm.Sz(nt, u"RegisteredOwner", identity.user);
        hklm.Sz(nt, u"RegisteredOrganization", u"");
        hklm.Sz(nt, u"SystemRoot", layout.windows);
        hklm.Sz(nt, u"PathName", layout.windows);
        hklm.Sz(nt, u"SoftwareType", u"System");

        const std::u16string ie = software + u"\\Microsoft\\Internet Explorer";
        hklm.Sz(ie, u"Version", facts.ieVersion);
        if (facts.ieSvcVersion) {
            hklm.Sz(ie, u"svcVersion", facts.ieSvcVersion);
            hklm.Sz(ie, u"Build", u"99600");
        }

        // Each view names its own program folder.
        const bool wow = software != u"SOFTWARE";
        // In the 32-bit view ProgramFilesDir and CommonFilesDir point at the x86 folder, so a
        // 32-bit program reading its own view sees that folder; on x64 the second pass uses
        // layout.programFilesX86.
        const std::u16string& programFiles = wow ? layout.programFilesX86 : layout.programFiles;
        const std::u16string cv = software + u"\\Microsoft\\Windows\\CurrentVersion";
        hklm.Sz(cv, u"ProgramFilesDir", programFiles);
        hklm.Sz(cv, u"CommonFilesDir", programFiles + u"\\Common Files");
        // The x86 and W6432 names appear in both views on x64; XP x64 gets only the x86 pair.
        if (options.arch == Architecture::X64) {
            hklm.Sz(cv, u"ProgramFilesDir (x86)", layout.programFilesX86);
            hklm.Sz(cv, u"CommonFilesDir (x86)", layout.programFilesX86 + u"\\Common Files");
            if (options.windows != WindowsRelease::XP) {
                hklm.Sz(cv, u"ProgramW6432Dir", layout.programFiles);
                hklm.Sz(cv, u"CommonW6432Dir", layout.programFiles + u"\\Common Files");
            }
        }
        // The IEXPLORE.EXE App Paths entry follows the view's program folder: the default value
        // holds the full program path, Path the folder plus a trailing semicolon.
        const std::u16string iexplore = programFiles + u"\\Internet Explorer";
        const std::u16string appPath = cv + u"\\App Paths\\IEXPLORE.EXE";
        hklm.Sz(appPath, u"", iexplore + u"\\IEXPLORE.EXE");
        hklm.Sz(appPath, u"Path", iexplore + u";");
    }
    const std::u16string profile =
        u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + identity.userSid;
    // Stored as REG_EXPAND_SZ under the user's SID, the same SID WriteUserKeys uses in the users
    // hive.
    hklm.ExpandSz(profile, u"ProfileImagePath", layout.profile);
    hklm.Sz(u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", u"ProductType", u"WinNT");
}

// Writes the Session Manager, environment, computer-name and TCP/IP values of the current control
// set, and creates two keys that must exist without values.
void WriteSystemKeys(RegistryWriter& hklm, const ImageOptions& options,
                     const ImageIdentity& identity) {
    // XP differs here only in the system Path, which lacks the PowerShell folder.
    const bool xp = options.windows == WindowsRelease::XP;
    const std::u16string control = u"SYSTEM\\CurrentControlSet\\Control";
    const std::u16string session = control + u"\\Session Manager";
    hklm.MultiSz(session, u"BootExecute", {u"autocheck autochk *"});
    hklm.Dword(session, u"CriticalSectionTimeout", 0x278D00);
    hklm.MultiSz(session, u"ObjectDirectories", {u"\\Windows", u"\\RPC Control"});
    hklm.Dword(session, u"ProtectionMode", 1);

    const std::u16string env = session + u"\\Environment";
    hklm.ExpandSz(env, u"ComSpec", u"%SystemRoot%\\system32\\cmd.exe");
    hklm.Sz(env, u"NUMBER_OF_PROCESSORS", u"2");
    hklm.Sz(env, u"OS", u"Windows_NT");
    hklm.ExpandSz(env, u"Path",
                  xp ? u"%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem"
                     : u"%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem;"
                       u"%SYSTEMROOT%\\System32\\WindowsPowerShell\\v1.0\\");
    hklm.Sz(env, u"PATHEXT", u".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC");
    hklm.Sz(env, u"PROCESSOR_ARCHITECTURE", options.arch == Architecture::X64 ? u"AMD64" : u"x86");
    hklm.ExpandSz(env, u"TEMP", u"%SystemRoot%\\TEMP");
    hklm.ExpandSz(env, u"TMP", u"%SystemRoot%\\TEMP");
    hklm.Sz(env, u"USERNAME", u"SYSTEM");
    hklm.ExpandSz(env, u"windir", u"%SystemRoot%");

    // The computer name is written under both ComputerName and ActiveComputerName, so either
    // lookup gives identity.computer.
    for (const auto* name : {u"ComputerName", u"ActiveComputerName"}) {
        hklm.Sz(control + u"\\ComputerName\\" + name, u"ComputerName", identity.computer);
    }

    const std::u16string tcpip = u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
    hklm.ExpandSz(tcpip, u"DataBasePath", u"%SystemRoot%\\System32\\drivers\\etc");
    hklm.Sz(tcpip, u"Domain", u"");
    // Hostname and NV Hostname repeat the computer name from the identity.
    hklm.Sz(tcpip, u"Hostname", identity.computer);
    hklm.Sz(tcpip, u"NV Hostname", identity.computer);
    hklm.Sz(tcpip, u"NameServer", u"");
    hklm.Sz(tcpip, u"SearchList", u"");
    hklm.Dword(tcpip, u"EnableICMPRedirect", 1);
    hklm.Dword(tcpip, u"DeadGWDetectDefault", 1);
    hklm.Dword(tcpip, u"DontAddDefaultGatewayDefault", 0);
    hklm.Dword(tcpip, u"IPEnableRouter", 0);
    hklm.Dword(tcpip, u"UseDomainNameDevolution", 1);
    // Created without values; WriteUserKeys does the same for the user's Classes key.
    hklm.Key(control + u"\\Hardware Profiles\\Current");
    hklm.Key(u"SOFTWARE\\Classes");
}

// Installation settings of the assistant, written where its 32-bit installer writes them.
void WriteInstallationSettings(RegistryWriter& hklm, Architecture arch) {
    const std::u16string settings = kInstallationKey;
    // On x64 the key moves below SOFTWARE\Wow6432Node, keeping everything from the first backslash
    // of kInstallationKey on; for a key of the form SOFTWARE\A\B that gives
    // SOFTWARE\Wow6432Node\A\B. Other architectures use the key unchanged.
    const std::u16string key =
        arch == Architecture::X64 ? u"SOFTWARE\\Wow6432Node" + settings.substr(settings.find(u'\\'))
                                  : settings;
    hklm.Sz(key, kPublicSiteUrlValue, u"http://www.norvale-bank.example/");
    hklm.Sz(key, kPublicConfigUrlValue,
            u"http://www.norvale-bank.example/download/helper/item_Norvale.xml.txt");
    hklm.Sz(key, kIntranetConfigUrlValue,
            u"http://intranet.norvale-bank.example/download/helper/item_Norvale_NW.xml");
    hklm.Sz(key, kConfigKeyFileValue, u"config.key");
    // Zero stores the certificate-relaxing switch as off.
    hklm.Dword(key, kRelaxCertificateChecksValue, 0);
}

// Writes the per-user values under the user's SID in the users hive: Internet settings with the
// proxy off, TEMP and TMP, and the user's Classes key; it also creates the Internet Settings key
// under .DEFAULT.
void WriteUserKeys(RegistryWriter& hku, const ImageOptions& options,
                   const ImageIdentity& identity) {
    const std::u16string user = identity.userSid;
    const std::u16string settings =
        user + u"\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    hku.Dword(settings, u"ProxyEnable", 0);
    hku.Dword(settings, u"MigrateProxy", 1);
    hku.Dword(settings, u"EnableHttp1_1", 1);
    hku.Dword(settings, u"ProxyHttp1.1", 0);
    hku.Dword(settings, u"WarnonZoneCrossing", 0);
    hku.Dword(settings, u"EnableNegotiate", 1);
    // XP keeps per-user temporary files under Local Settings, later releases under AppData\Local.
    const std::u16string temp = options.windows == WindowsRelease::XP
                                    ? u"%USERPROFILE%\\Local Settings\\Temp"
                                    : u"%USERPROFILE%\\AppData\\Local\\Temp";
    hku.ExpandSz(user + u"\\Environment", u"TEMP", temp);
    hku.ExpandSz(user + u"\\Environment", u"TMP", temp);
    hku.Key(user + u"\\Software\\Classes");
    hku.Key(u".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
}

// Maps a Windows layout path onto the host tree below driveC: the first three characters, the
// drive prefix, are dropped and each remaining name is appended after UTF-8 conversion. Example:
// C:\Windows\System32 becomes driveC/Windows/System32. Precondition: winPath has at least three
// characters.
std::filesystem::path OnDriveC(const std::filesystem::path& driveC, std::u16string_view winPath) {
    std::filesystem::path out = driveC;
    // Every layout path starts with "C:\".
    for (const auto& part : SplitBackslashPath(winPath.substr(3))) out /= Utf16ToUtf8(part);
    return out;
}

// Shared by both hosts texts; the CR LF line ends survive because the file is written in binary
// mode.
constexpr const char* kHostsBody =
    "#\r\n"
    "# This is a sample HOSTS file used by Microsoft TCP/IP for Windows.\r\n"
    "#\r\n"
    "# This file contains the mappings of IP addresses to host names. Each\r\n"
    "# entry should be kept on an individual line. The IP address should\r\n"
    "# be placed in the first column followed by the corresponding host name.\r\n"
    "# The IP address and the host name should be separated by at least one\r\n"
    "# space.\r\n"
    "#\r\n"
    "# Additionally, comments (such as these) may be inserted on individual\r\n"
    "# lines or following the machine name denoted by a '#' symbol.\r\n"
    "#\r\n"
    "# For example:\r\n"
    "#\r\n"
    "#      102.54.94.97     rhino.acme.com          # source server\r\n"
    "#       38.25.63.10     x.acme.com              # x client host\r\n";

std::string HostsText(WindowsRelease release) {
    if (release == WindowsRelease::XP) {
        return std::string("# Copyright (c) 1993-1999 Microsoft Corp.\r\n") + kHostsBody +
               "\r\n127.0.0.1       localhost\r\n";
    }
    return std::string("# Copyright (c) 1993-2009 Microsoft Corp.\r\n") + kHostsBody +
           "\r\n# localhost name resolution is handled within DNS itself.\r\n"
           "#\t127.0.0.1       localhost\r\n"
           "#\t::1             localhost\r\n";
}

}  // namespace

std::vector<std::u16string> SplitBackslashPath(std::u16string_view path) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// May be called at any time; a null writer turns the last step of CreateDefaultFolders off.
void SetImageFileWriter(ImageFileWriter writer) {
    g_imageFileWriter = writer;
}

// Writes everything through the caller's connection and neither begins nor commits a transaction.
// The layout comes from the identity's user, so the profile path written here matches the folders
// CreateDefaultFolders makes for the same identity.
LONG WriteDefaultRegistry(sqlite3* db, const ImageOptions& options, const ImageIdentity& identity) {
    const WindowsLayout layout = LayoutOf(options.windows, options.arch, identity.user);
    RegistryWriter hklm(db, kMachineHive);
    WriteVersionKeys(hklm, options, identity, layout);
    WriteSystemKeys(hklm, options, identity);
    WriteInstallationSettings(hklm, options.arch);
    RegistryWriter hku(db, kUsersHive);
    // The users-hive writer collects its own first error, independent of the machine-hive writer.
    WriteUserKeys(hku, options, identity);
    // Probe and security defaults run after both writers, and their failure is returned first,
    // even when a writer also failed.
    if (const LONG rc = WriteProbeDefaults(db, options, identity.userSid); rc != ERROR_SUCCESS)
        return rc;
    if (const LONG rc = WriteSecurityDefaults(db, options); rc != ERROR_SUCCESS) return rc;
    // When both writers failed, the machine hive's error wins.
    return hklm.Error() != ERROR_SUCCESS ? hklm.Error() : hku.Error();
}

// Creates every layout folder, then the hosts file, the security module files and finally the
// files of the registered writer, returning false at the first failure.
bool CreateDefaultFolders(const std::filesystem::path& driveC, const WindowsLayout& layout,
                          WindowsRelease release) {
    std::vector<std::u16string> folders = {
        layout.system32 + u"\\drivers\\etc",
        layout.windows + u"\\Temp",
        layout.programFiles + u"\\Common Files",
        layout.programFiles + u"\\Internet Explorer",
        layout.commonAppData,
        layout.appData,
        layout.temp,
        layout.internetCache,
        // IE's cache container: programs that keep files in the Internet cache expect it.
        layout.internetCache + u"\\Content.IE5",
        layout.cookies,
        layout.history,
        layout.desktop,
    };
    // Layouts leave sysWow64, programFilesX86 and publicProfile empty where the release or
    // architecture has no such folder, so these are added only when set.
    if (!layout.sysWow64.empty()) folders.push_back(layout.sysWow64);
    if (!layout.programFilesX86.empty()) {
        folders.push_back(layout.programFilesX86 + u"\\Common Files");
        folders.push_back(layout.programFilesX86 + u"\\Internet Explorer");
    }
    if (!layout.publicProfile.empty()) folders.push_back(layout.publicProfile);
    std::error_code ec;
    for (const auto& folder : folders) {
        // create_directories also makes missing parents and succeeds for folders that already
        // exist, so running over an existing tree does not fail here.
        std::filesystem::create_directories(OnDriveC(driveC, folder), ec);
        if (ec) return false;
    }
    const auto hosts = OnDriveC(driveC, layout.system32 + u"\\drivers\\etc\\hosts");
    // An existing hosts file is left as it is.
    if (!std::filesystem::exists(hosts)) {
        std::ofstream out(hosts, std::ios::binary);
        out << HostsText(release);
        // Flushing reports a failed write while the stream is still open.
        if (!out.flush()) return false;
    }
    if (!WriteSecurityModuleFiles(driveC, layout)) return false;
    // The writer is loaded once so that the null check and the call use the same value even if
    // SetImageFileWriter runs meanwhile.
    const ImageFileWriter writer = g_imageFileWriter;
    return writer == nullptr || writer(driveC, layout, release);
}

}  // namespace Quarvel::Platform
