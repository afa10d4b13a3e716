/*
 * Computes the Windows paths of a release's system, program and profile folders for a given
 * architecture and user name, and converts releases and architectures to and from their short
 * names. LayoutOf fills one of two families of paths: the XP tree under Documents and Settings, or
 * the C:\Users tree for every other release. In that second tree, 7 differs from later releases
 * only in its internet cache and cookie folders. ParseReleaseName matches through ReleaseName, so
 * the two agree on every name.
 */
#include "platform/windows_layout.h"

namespace Quarvel::Platform {

// Paths are built by concatenating earlier fields, so each base (profilesRoot, profile,
// localAppData) must be set before the paths below it. The user name is inserted as given. For
// example, Win10, X64 and u"guest" give the profile C:\Users\guest and the internetCache
// C:\Users\guest\AppData\Local\Microsoft\Windows\INetCache.
WindowsLayout LayoutOf(WindowsRelease release, Architecture arch, std::u16string_view user) {
    WindowsLayout l;
    const bool x64 = arch == Architecture::X64;
    const std::u16string name(user);
    // XP keeps per-user data under Local Settings and sets no public profile, so publicProfile
    // stays empty.
    if (release == WindowsRelease::XP) {
        l.windows = u"C:\\WINDOWS";
        l.profilesRoot = u"C:\\Documents and Settings";
        l.programData = l.profilesRoot + u"\\All Users";
        l.commonAppData = l.programData + u"\\Application Data";
        l.profile = l.profilesRoot + u"\\" + name;
        l.appData = l.profile + u"\\Application Data";
        l.localAppData = l.profile + u"\\Local Settings\\Application Data";
        l.temp = l.profile + u"\\Local Settings\\Temp";
        l.internetCache = l.profile + u"\\Local Settings\\Temporary Internet Files";
        l.cookies = l.profile + u"\\Cookies";
        l.history = l.profile + u"\\Local Settings\\History";
    } else {
        l.windows = u"C:\\Windows";
        l.profilesRoot = u"C:\\Users";
        l.programData = u"C:\\ProgramData";
        l.commonAppData = l.programData;
        l.publicProfile = l.profilesRoot + u"\\Public";
        l.profile = l.profilesRoot + u"\\" + name;
        l.appData = l.profile + u"\\AppData\\Roaming";
        l.localAppData = l.profile + u"\\AppData\\Local";
        l.temp = l.localAppData + u"\\Temp";
        l.history = l.localAppData + u"\\Microsoft\\Windows\\History";
        // Win7 keeps the older Temporary Internet Files folder and the roaming Cookies folder;
        // Win81 and Win10 both take the else branch, with INetCache and INetCookies under the
        // local folder.
        if (release == WindowsRelease::Win7) {
            l.internetCache = l.localAppData + u"\\Microsoft\\Windows\\Temporary Internet Files";
            l.cookies = l.appData + u"\\Microsoft\\Windows\\Cookies";
        } else {
            l.internetCache = l.localAppData + u"\\Microsoft\\Windows\\INetCache";
            l.cookies = l.localAppData + u"\\Microsoft\\Windows\\INetCookies";
        }
    }
    // These paths are shared by every release and build on whichever profile and windows paths the
    // branch above set.
    l.desktop = l.profile + u"\\Desktop";
    l.system32 = l.windows + u"\\System32";
    // On x86 the WOW64 folders are left empty rather than pointing at the native ones.
    l.sysWow64 = x64 ? l.windows + u"\\SysWOW64" : u"";
    l.programFiles = u"C:\\Program Files";
    l.programFilesX86 = x64 ? u"C:\\Program Files (x86)" : u"";
    return l;
}

std::string ReleaseName(WindowsRelease release) {
    switch (release) {
        case WindowsRelease::XP:
            return "xp";
        case WindowsRelease::Win7:
            return "7";
        case WindowsRelease::Win81:
            return "8.1";
        case WindowsRelease::Win10:
            return "10";
    }
    // Reached only for a value outside the four enumerators, which is then named like Win7.
    return "7";
}

// Compares against each release's name in turn, exactly and with case. On false, release is left
// untouched.
bool ParseReleaseName(std::string_view name, WindowsRelease* release) {
    for (auto r :
         {WindowsRelease::XP, WindowsRelease::Win7, WindowsRelease::Win81, WindowsRelease::Win10}) {
        if (ReleaseName(r) == name) {
            *release = r;
            return true;
        }
    }
    return false;
}

std::string ArchitectureName(Architecture arch) {
    return arch == Architecture::X64 ? "x64" : "x86";
}

// Exact, case-sensitive match; arch is unchanged when the function returns false.
bool ParseArchitectureName(std::string_view name, Architecture* arch) {
    if (name == "x64" || name == "x86") {
        *arch = name == "x64" ? Architecture::X64 : Architecture::X86;
        return true;
    }
    return false;
}

}  // namespace Quarvel::Platform
