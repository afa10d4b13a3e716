// norvale-machine init: a fresh image of a newly installed Windows.
#include <iostream>

#include "commands.h"
#include "platform/machine_image.h"
#include "platform/windows_layout.h"

namespace Quarvel::MachineTool {

using namespace Platform;

namespace {

constexpr const char* kUsage =
    "usage: norvale-machine [--machine DIR] init [--windows xp|7|8.1|10] [--arch x86|x64] "
    "[--force]\n"
    "Creates a machine image: Windows 7 SP1 x64 with Internet Explorer 11 unless told\n"
    "otherwise (XP defaults to x86). --force replaces an image that is there.\n";

// Names each release for the success message; a value outside the listed cases gives an empty
// string.
const char* Description(WindowsRelease release) {
    switch (release) {
        case WindowsRelease::XP:
            return "Windows XP with Internet Explorer 8";
        case WindowsRelease::Win7:
            return "Windows 7 SP1 with Internet Explorer 11";
        case WindowsRelease::Win81:
            return "Windows 8.1 with Internet Explorer 11";
        case WindowsRelease::Win10:
            return "Windows 10 with Internet Explorer 11";
    }
    return "";
}

}  // namespace

int RunInit(const Args& args) {
    if (WantsHelp(args)) return std::cout << kUsage, 0;
    ImageOptions options;
    bool archGiven = false;
    bool force = false;
    // Options may come in any order, and an option missing its value is rejected as unexpected.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--force") {
            force = true;
        } else if (arg == "--windows" && i + 1 < args.size()) {
            if (!ParseReleaseName(args[++i], &options.windows)) {
                return Fail("unknown Windows release '" + args[i] + "' (xp, 7, 8.1 or 10)");
            }
        } else if (arg == "--arch" && i + 1 < args.size()) {
            if (!ParseArchitectureName(args[++i], &options.arch)) {
                return Fail("unknown architecture '" + args[i] + "' (x86 or x64)");
            }
            archGiven = true;
        } else {
            return Fail("init: unexpected argument '" + arg + "' (see init --help)");
        }
    }
    // XP falls back to x86 only when --arch was not given, wherever --windows appeared; an
    // explicit --arch x64 is kept.
    if (!archGiven && options.windows == WindowsRelease::XP) options.arch = Architecture::X86;
    const auto dir = DefaultMachineDirectory();
    const HRESULT hr = MachineImage::Create(dir, options, force);
    // An already existing image, wrapped as an HRESULT, gets its own message pointing to --force.
    // Any other failure gets a general one.
    if (hr == HResultFromWin32(ERROR_ALREADY_EXISTS)) {
        return Fail("an image already exists in " + dir.string() + " (--force replaces it)");
    }
    if (Failed(hr)) return Fail("cannot create the image in " + dir.string());
    std::cout << "Created " << Description(options.windows) << " ("
              << ArchitectureName(options.arch) << ") in " << dir.string() << "\n";
    return 0;
}

}  // namespace Quarvel::MachineTool
