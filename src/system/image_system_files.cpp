/*
 * Produces the system files placed in a newly created machine image: a kernel32.dll built around a
 * version resource matching the chosen release, and an iexplore.exe that is a shell script.
 * WriteImageSystemFiles maps the layout's Windows paths below the drive_c folder. It builds the
 * DLL bytes with BuildVersionedPe and writes each file with explicit permissions. A layout with a
 * SysWOW64 path is treated as x64 and gets a second, 32-bit kernel32 there.
 */
#include "system/image_system_files.h"

#include <sys/stat.h>

#include <fstream>

#include "common/text_convert.h"
#include "system/pe_version_writer.h"

namespace Quarvel::System {

namespace {

using Platform::Architecture;
using Platform::WindowsRelease;

// A layout path ("C:\Windows\System32") below the image's drive_c folder.
std::filesystem::path OnDriveC(const std::filesystem::path& driveC, std::u16string_view path) {
    std::filesystem::path out = driveC;
    // The drive letter, colon and backslash are skipped unchecked, so path must start at a drive
    // root. Empty components from doubled backslashes are dropped. Example: "C:\Windows\System32"
    // gives driveC/Windows/System32.
    std::size_t start = 3;  // behind "C:\"
    while (start < path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) out /= Utf16ToUtf8(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool WriteFile(const std::filesystem::path& file, const std::string& bytes, mode_t mode) {
    {
        // The stream closes at the end of this block before chmod runs, and a failed write shows
        // in flush's result. ofstream does not create missing parent folders.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return false;
    }
    return ::chmod(file.c_str(), mode) == 0;
}

std::string Kernel32(const FourPartVersion& version, PeMachine machine) {
    // The same dotted text fills the FileVersion and ProductVersion strings, matching the numeric
    // versions set below.
    const std::u16string text = Utf8ToUtf16(FormatFourPartVersion(version));
    PeVersionContent content;
    content.fileVersion = version;
    content.productVersion = version;
    content.machine = machine;
    content.strings = {
        {u"CompanyName", u"Microsoft Corporation"},
        {u"FileDescription", u"Windows NT BASE API Client DLL"},
        {u"FileVersion", text},
        {u"InternalName", u"kernel32"},
        {u"OriginalFilename", u"kernel32"},
        {u"ProductName", u"Microsoft\u00AE Windows\u00AE Operating System"},
        {u"ProductVersion", text},
    };
    return BuildVersionedPe(content);
}

}  // namespace

FourPartVersion Kernel32Version(WindowsRelease release, Architecture arch) {
    switch (release) {
        case WindowsRelease::XP:
            // XP Professional x64 Edition is built on Windows Server 2003.
            return arch == Architecture::X64 ? FourPartVersion{5, 2, 3790, 4480}
                                             : FourPartVersion{5, 1, 2600, 5512};
        case WindowsRelease::Win7:
            return {6, 1, 7601, 17514};
        case WindowsRelease::Win81:
            return {6, 3, 9600, 17031};
        case WindowsRelease::Win10:
            return {10, 0, 19041, 2364};
    }
    // Reached only for a release value outside the four cases, giving a default-constructed
    // version.
    return {};
}

const char* IexploreScript() {
    // With no arguments the script exits successfully and opens nothing. Otherwise all arguments
    // are joined with spaces and passed to xdg-open as one address.
    return "#!/bin/sh\n"
           "# Internet Explorer of the machine image: hands the address to the desktop browser.\n"
           "# With NORVALE_IEXPLORE_RECORD naming a file, the arguments are appended there as one\n"
           "# line instead.\n"
           "if [ -n \"${NORVALE_IEXPLORE_RECORD:-}\" ]; then\n"
           "    printf '%s\\n' \"$*\" >> \"$NORVALE_IEXPLORE_RECORD\"\n"
           "    exit $?\n"
           "fi\n"
           "[ \"$#\" -gt 0 ] || exit 0\n"
           "exec xdg-open \"$*\"\n";
}

bool WriteImageSystemFiles(const std::filesystem::path& driveC,
                           const Platform::WindowsLayout& layout, WindowsRelease release) {
    // A layout without SysWOW64 is taken as x86, and the System32 file's machine type follows that
    // choice.
    const bool x64 = !layout.sysWow64.empty();
    const Architecture arch = x64 ? Architecture::X64 : Architecture::X86;
    const FourPartVersion version = Kernel32Version(release, arch);
    if (!WriteFile(OnDriveC(driveC, layout.system32 + u"\\kernel32.dll"),
                   Kernel32(version, x64 ? PeMachine::Amd64 : PeMachine::I386), 0644)) {
        return false;
    }
    if (x64 && !WriteFile(OnDriveC(driveC, layout.sysWow64 + u"\\kernel32.dll"),
                          Kernel32(version, PeMachine::I386), 0644)) {
        return false;
    }
    // iexplore.exe goes into each non-empty program files folder with mode 0755 so the script can
    // run. The first failure stops the writing and leaves earlier files in place.
    for (const std::u16string& programs : {layout.programFiles, layout.programFilesX86}) {
        if (programs.empty()) continue;
        const auto file = OnDriveC(driveC, programs + u"\\Internet Explorer\\iexplore.exe");
        if (!WriteFile(file, IexploreScript(), 0755)) return false;
    }
    return true;
}

}  // namespace Quarvel::System
