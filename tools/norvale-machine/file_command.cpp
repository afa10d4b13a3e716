// norvale-machine file attrib: the Windows attributes the image keeps for a file.
#include <iostream>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/file_api.h"
#include "platform/path_mapping.h"

namespace Quarvel::MachineTool {

using namespace Platform;

namespace {

constexpr const char* kUsage =
    "usage: norvale-machine file attrib [+h|-h] [+s|-s] [+r|-r] PATH [--json]\n"
    "Sets (+) or clears (-) the hidden, system and read-only attributes of PATH, then prints its\n"
    "attributes as attrib does.\n";

// Attribute bits to turn on and off, collected from every +x and -x flag.
struct Change {
    DWORD set = 0;
    DWORD clear = 0;
};

// Accepts exactly a sign and one letter. OR-ing 0x20 lowercases an ASCII letter, so +H equals +h.
// The archive letter a is accepted too.
bool ParseFlag(std::string_view arg, Change* change) {
    if (arg.size() != 2 || (arg[0] != '+' && arg[0] != '-')) return false;
    DWORD bit;
    switch (arg[1] | 0x20) {
        case 'h':
            bit = FILE_ATTRIBUTE_HIDDEN;
            break;
        case 's':
            bit = FILE_ATTRIBUTE_SYSTEM;
            break;
        case 'r':
            bit = FILE_ATTRIBUTE_READONLY;
            break;
        case 'a':
            bit = FILE_ATTRIBUTE_ARCHIVE;
            break;
        default:
            return false;
    }
    (arg[0] == '+' ? change->set : change->clear) |= bit;
    return true;
}

// Builds the attrib-style column: A at position 0, and S, H and R at 3, 4 and 5, with blanks for
// bits that are clear. Archive plus hidden gives "A   H ".
std::string Letters(DWORD a) {
    std::string text = "A  SHR";
    if (!(a & FILE_ATTRIBUTE_ARCHIVE)) text[0] = ' ';
    if (!(a & FILE_ATTRIBUTE_SYSTEM)) text[3] = ' ';
    if (!(a & FILE_ATTRIBUTE_HIDDEN)) text[4] = ' ';
    if (!(a & FILE_ATTRIBUTE_READONLY)) text[5] = ' ';
    return text;
}

int Attrib(const Args& args) {
    Change change;
    bool json = false;
    std::string path;
    // Flags and --json may come before or after the path; a second argument that is not a flag is
    // an error.
    for (const auto& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (ParseFlag(arg, &change)) {
        } else if (path.empty()) {
            path = arg;
        } else {
            return Fail("file attrib: unexpected argument '" + arg + "' (see file attrib --help)");
        }
    }
    if (path.empty()) return Fail("file attrib: expects a path (see file attrib --help)");
    const std::u16string winPath = Utf8ToUtf16(path);
    DWORD attributes = GetFileAttributesW(winPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return Fail("file attrib: cannot find " + path + " (error " +
                    std::to_string(GetLastError()) + ")");
    }
    if (change.set || change.clear) {
        // FILE_ATTRIBUTE_NORMAL is dropped because it is only valid alone. Set bits are applied
        // before cleared ones, so "+h -h" ends with hidden cleared.
        DWORD updated = ((attributes & ~FILE_ATTRIBUTE_NORMAL) | change.set) & ~change.clear;
        // The directory bit is masked off the value passed to SetFileAttributesW.
        if (!SetFileAttributesW(winPath, updated & ~FILE_ATTRIBUTE_DIRECTORY)) {
            return Fail("file attrib: cannot change " + path);
        }
        // Re-reading prints what was actually stored rather than the requested value.
        attributes = GetFileAttributesW(winPath);
    }
    ResolvedPath resolved;
    ResolveWindowsPath(winPath, &resolved);
    // The printed path is the resolved Windows form, not the argument as typed.
    const std::string shown = Utf16ToUtf8(resolved.windowsPath);
    if (json) {
        const nlohmann::ordered_json out = {
            {"path", shown},
            {"attributes", attributes},
            {"readonly", (attributes & FILE_ATTRIBUTE_READONLY) != 0},
            {"hidden", (attributes & FILE_ATTRIBUTE_HIDDEN) != 0},
            {"system", (attributes & FILE_ATTRIBUTE_SYSTEM) != 0},
            {"archive", (attributes & FILE_ATTRIBUTE_ARCHIVE) != 0},
            {"directory", (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0},
        };
        std::cout << out.dump(2) << "\n";
    } else {
        std::cout << Letters(attributes) << "       " << shown << "\n";
    }
    return 0;
}

}  // namespace

int RunFile(const Args& args) {
    // No arguments prints the usage with exit 1. Help asked without the attrib subcommand prints
    // it with exit 0.
    if (args.empty() || (args[0] != "attrib" && WantsHelp(args))) {
        std::cout << kUsage;
        return args.empty() ? 1 : 0;
    }
    if (args[0] != "attrib") return Fail("file: unknown command '" + args[0] + "' (attrib)");
    const Args rest(args.begin() + 1, args.end());
    if (WantsHelp(rest)) return std::cout << kUsage, 0;
    return Attrib(rest);
}

}  // namespace Quarvel::MachineTool
