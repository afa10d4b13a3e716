// The system files that a new machine image carries for the probes: kernel32.dll with the
// release's version resource in System32 (and SysWOW64 on x64), and iexplore.exe, a script
// that hands the address it is given to the desktop browser.
#pragma once

#include <filesystem>

#include "platform/machine_image.h"
#include "platform/windows_layout.h"
#include "system/version_info.h"

namespace Quarvel::System {

// The file and product version of kernel32.dll in a release.
FourPartVersion Kernel32Version(Platform::WindowsRelease release, Platform::Architecture arch);

// The text of the image's iexplore.exe. With NORVALE_IEXPLORE_RECORD naming a file, it appends
// its arguments there as one line instead of opening the browser.
const char* IexploreScript();

// Writes the files into the drive_c folder of a new image (the image creation hook).
bool WriteImageSystemFiles(const std::filesystem::path& driveC,
                           const Platform::WindowsLayout& layout, Platform::WindowsRelease release);

}  // namespace Quarvel::System
