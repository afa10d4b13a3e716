// norvale-machine file version PATH: prints the version resource of a file of the image.
// norvale-machine file mkpe --version A.B.C.D PATH: writes a small PE file with that version
// resource, as an installer puts a DLL in place.
#include "file_version_command.h"

#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/file_api.h"
#include "platform/kernel_handle.h"
#include "platform/path_mapping.h"
#include "system/file_version_api.h"
#include "system/pe_version_writer.h"

namespace Quarvel::MachineTool {

using namespace Platform;
using System::FourPartVersion;

namespace {

constexpr const char* kUsage =
    "usage: norvale-machine file version PATH [--json]\n"
    "       norvale-machine file mkpe --version A.B.C.D [--product-version A.B.C.D]\n"
    "                                 [--arch x86|x64] [--description TEXT] PATH\n"
    "version prints the file and product version of PATH's version resource (exit 1 when it\n"
    "has none). mkpe writes PATH (creating its folders) as a DLL whose only content is a\n"
    "version resource: the product version defaults to the file version, the machine to x86.\n";

// The high word of the first DWORD is the first part: 0x00010002 and 0x00030004 give 1.2.3.4.
FourPartVersion Split(DWORD high, DWORD low) {
    return {static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high & 0xFFFF),
            static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low & 0xFFFF)};
}

// Takes one path and an optional --json in any order; a second path is an error.
int Version(const Args& args) {
    bool json = false;
    std::string path;
    for (const auto& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (path.empty()) {
            path = arg;
        } else {
            return Fail("file version: unexpected argument '" + arg + "' (see file --help)");
        }
    }
    if (path.empty()) return Fail("file version: expects a path (see file --help)");
    System::VS_FIXEDFILEINFO info{};
    // A failure of GetFileVersion is reported as a missing version resource, together with the
    // last error code.
    if (!System::GetFileVersion(Utf8ToUtf16(path), &info)) {
        return Fail("file version: " + path + " has no version resource (error " +
                    std::to_string(GetLastError()) + ")");
    }
    const std::string file =
        System::FormatFourPartVersion(Split(info.dwFileVersionMS, info.dwFileVersionLS));
    const std::string product =
        System::FormatFourPartVersion(Split(info.dwProductVersionMS, info.dwProductVersionLS));
    if (json) {
        const nlohmann::ordered_json out = {
            {"path", path}, {"fileVersion", file}, {"productVersion", product}};
        std::cout << out.dump(2) << "\n";
    } else {
        std::cout << "FileVersion    " << file << "\nProductVersion " << product << "\n";
    }
    return 0;
}

// Writes bytes as the whole content of the Windows path, replacing any existing file. Returns true
// only if every byte was written.
bool WriteWholeFile(const std::u16string& path, const std::string& bytes) {
    ResolvedPath resolved;
    // Resolving gives the Linux path, so the parent folders can be created first; a path that does
    // not resolve fails here.
    if (ResolveWindowsPath(path, &resolved) != ERROR_SUCCESS) return false;
    std::error_code ec;
    // Errors in creating the folders are ignored here. A folder that could not be made shows up as
    // CreateFileW failing below.
    std::filesystem::create_directories(std::filesystem::path(resolved.linuxPath).parent_path(),
                                        ec);
    const UniqueHandle file(
        CreateFileW(path, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    DWORD written = 0;
    // written is compared with the size, so a short write also counts as failure.
    return file.Valid() &&
           WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written) &&
           written == bytes.size();
}

// Collects the version, optional product version, machine and description, then builds the whole
// PE image in memory and writes it in one go.
int MakePe(const Args& args) {
    System::PeVersionContent content;
    bool versionGiven = false, productGiven = false;
    std::string path, description;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option with no following argument falls through to the branches below. Because it
        // starts with --, it cannot become the path and is rejected as unexpected.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--version" && hasValue) {
            if (!System::ParseFourPartVersion(args[++i], &content.fileVersion)) {
                return Fail("file mkpe: '" + args[i] + "' is not a version A.B.C.D");
            }
            versionGiven = true;
        } else if (arg == "--product-version" && hasValue) {
            if (!System::ParseFourPartVersion(args[++i], &content.productVersion)) {
                return Fail("file mkpe: '" + args[i] + "' is not a version A.B.C.D");
            }
            productGiven = true;
        } else if (arg == "--arch" && hasValue) {
            const std::string& arch = args[++i];
            if (arch != "x86" && arch != "x64") return Fail("file mkpe: --arch is x86 or x64");
            content.machine = arch == "x64" ? System::PeMachine::Amd64 : System::PeMachine::I386;
        } else if (arg == "--description" && hasValue) {
            description = args[++i];
        } else if (path.empty() && arg.rfind("--", 0) != 0) {
            path = arg;
        } else {
            return Fail("file mkpe: unexpected argument '" + arg + "' (see file --help)");
        }
    }
    if (!versionGiven || path.empty()) {
        return Fail("file mkpe: expects --version A.B.C.D and a path (see file --help)");
    }
    // Without --product-version, the product version copies the file version.
    if (!productGiven) content.productVersion = content.fileVersion;
    const std::u16string text = Utf8ToUtf16(System::FormatFourPartVersion(content.fileVersion));
    // The string table is ordered FileDescription (only when given), FileVersion, ProductVersion.
    // The version strings are formatted from the parsed numbers, not copied from the arguments.
    if (!description.empty())
        content.strings.emplace_back(u"FileDescription", Utf8ToUtf16(description));
    content.strings.emplace_back(u"FileVersion", text);
    content.strings.emplace_back(
        u"ProductVersion", Utf8ToUtf16(System::FormatFourPartVersion(content.productVersion)));
    if (!WriteWholeFile(Utf8ToUtf16(path), System::BuildVersionedPe(content))) {
        return Fail("file mkpe: cannot write " + path + " (error " +
                    std::to_string(GetLastError()) + ")");
    }
    return 0;
}

}  // namespace

int RunFileVersion(const Args& args) {
    const Args rest(args.begin() + 1, args.end());
    if (WantsHelp(rest)) return std::cout << kUsage, 0;
    // args must hold at least one word, and any first word other than version is handled as mkpe.
    // Main routes only version and mkpe here, and rest drops that word.
    return args[0] == "version" ? Version(rest) : MakePe(rest);
}

}  // namespace Quarvel::MachineTool
