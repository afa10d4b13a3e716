// Where a Windows release keeps its folders: the Windows directory, program folders, the
// user's profile and its special folders, as Windows paths.
#pragma once

#include <string>
#include <string_view>

#include "platform/machine_image.h"

namespace Quarvel::Platform {

struct WindowsLayout {
    std::u16string windows;          // %SystemRoot%
    std::u16string system32;         // %SystemRoot%\System32 (the native one)
    std::u16string sysWow64;         // empty on x86
    std::u16string programFiles;     // native program folder
    std::u16string programFilesX86;  // empty on x86
    std::u16string programData;      // %ALLUSERSPROFILE%
    std::u16string commonAppData;    // CSIDL_COMMON_APPDATA
    std::u16string profilesRoot;     // C:\Users, C:\Documents and Settings
    std::u16string publicProfile;    // empty on XP
    std::u16string profile;          // %USERPROFILE%
    std::u16string appData;          // %APPDATA%
    std::u16string localAppData;     // CSIDL_LOCAL_APPDATA
    std::u16string temp;             // the user's %TEMP%
    std::u16string internetCache;    // CSIDL_INTERNET_CACHE
    std::u16string cookies;          // CSIDL_COOKIES
    std::u16string history;          // CSIDL_HISTORY
    std::u16string desktop;
};

WindowsLayout LayoutOf(WindowsRelease release, Architecture arch, std::u16string_view user);

// The names used in the image database and by the machine tool: "xp", "7", "8.1", "10";
// "x86", "x64". False for an unknown name.
std::string ReleaseName(WindowsRelease release);
bool ParseReleaseName(std::string_view name, WindowsRelease* release);
std::string ArchitectureName(Architecture arch);
bool ParseArchitectureName(std::string_view name, Architecture* arch);

}  // namespace Quarvel::Platform
