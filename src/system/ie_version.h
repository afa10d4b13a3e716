// Internet Explorer's version text and the path of iexplore.exe, read in the process's own
// registry view.
#pragma once

#include <string>

namespace Quarvel::System {

// "svcVersion" of HKLM\SOFTWARE\Microsoft\Internet Explorer when it can be read, else
// "Version", else empty.
std::u16string GetIeVersion();

// The App Paths entry of IEXPLORE.EXE when it names an existing file, else
// %ProgramFiles%\Internet Explorer\iexplore.exe when that exists, else what the App Paths entry
// held (possibly empty).
std::u16string GetIePath();

}  // namespace Quarvel::System
