// reg import and reg export of .reg files.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "commands.h"
#include "common/text_convert.h"
#include "reg_file.h"
#include "reg_options.h"

namespace Quarvel::MachineTool {

using namespace Platform;

namespace {

constexpr const char* kImportUsage =
    "usage: norvale-machine reg import FILE [/reg:32 | /reg:64]\n"
    "Applies a .reg file (\"Windows Registry Editor Version 5.00\", UTF-16LE or UTF-8).\n";
constexpr const char* kExportUsage =
    "usage: norvale-machine reg export KEY FILE [/y] [/reg:32 | /reg:64]\n"
    "Writes KEY with everything below it to FILE as regedit does (UTF-16LE). /y overwrites an\n"
    "existing FILE without asking.\n";

// A bare root is rejected. Deleting a key that does not exist counts as success, as does deleting
// a missing value. Values are applied in file order, and the first failure returns at once,
// leaving earlier changes in place.
LONG ApplyKey(const RegFileKey& entry, REGSAM view) {
    const auto path = ParseKeyPath(entry.path);
    if (!path || path->subKey.empty()) return ERROR_INVALID_PARAMETER;
    if (entry.remove) {
        const LONG rc = DeleteKeyTree(*path, view);
        return rc == ERROR_FILE_NOT_FOUND ? static_cast<LONG>(ERROR_SUCCESS) : rc;
    }
    UniqueHKey key;
    if (const LONG rc = RegCreateKeyExW(path->root, Utf8ToUtf16(path->subKey), 0,
                                        KEY_ALL_ACCESS | view, key.Put(), nullptr);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    for (const auto& value : entry.values) {
        LONG rc;
        if (value.remove) {
            rc = RegDeleteValueW(key.Get(), value.name);
            if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
        } else {
            rc = RegSetValueExW(key.Get(), value.name, value.type, value.data.data(),
                                static_cast<DWORD>(value.data.size()));
        }
        if (rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

// Depth-first: a key's entry is appended before its sub-keys' entries, so parents precede children
// in the file. One RegFileValue is reused as the enumeration buffer. Enumeration stops at the
// first non-success code, and sub-keys that cannot be opened are skipped.
void Collect(const KeyPath& path, HKEY key, REGSAM view, std::vector<RegFileKey>* out) {
    RegFileKey entry;
    entry.path = path.Display();
    RegFileValue value;
    for (DWORD i = 0; RegEnumValueW(key, i, &value.name, &value.type, &value.data) == ERROR_SUCCESS;
         ++i) {
        entry.values.push_back(value);
    }
    out->push_back(std::move(entry));
    std::u16string name;
    for (DWORD i = 0; RegEnumKeyExW(key, i, &name) == ERROR_SUCCESS; ++i) {
        UniqueHKey sub;
        if (RegOpenKeyExW(key, name, 0, KEY_READ | view, sub.Put()) == ERROR_SUCCESS) {
            Collect(path.Child(Utf16ToUtf8(name)), sub.Get(), view, out);
        }
    }
}

}  // namespace

int RunRegImport(const Args& args) {
    if (WantsHelp(args)) return std::cout << kImportUsage, 0;
    RegOptions options;
    if (!ParseRegOptions(args, "IMPORT", &options)) return 1;
    if (options.positional.size() != 1) return SyntaxError("IMPORT");
    // The whole file is read in binary so that Decode sees the byte-order mark and raw UTF-16
    // bytes.
    std::ifstream in(options.positional[0], std::ios::binary);
    if (!in) {
        std::cerr << "ERROR: Error opening the file. There may be a disk or file system error.\n";
        return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::vector<RegFileKey> keys;
    std::string reason;
    // The file is parsed completely before anything is applied, so a malformed file changes
    // nothing.
    if (!ParseRegFile(bytes.str(), &keys, &reason)) {
        std::cerr << "ERROR: The specified file is not a registry file. You can import only "
                     "registry files. ("
                  << reason << ")\n";
        return 1;
    }
    // Keys are applied in file order with the one view from /reg. The first failing key stops the
    // import, and earlier keys stay applied.
    for (const auto& key : keys) {
        if (const LONG rc = ApplyKey(key, options.view); rc != ERROR_SUCCESS) {
            std::cerr << "ERROR: Error accessing the registry (" << key.path << ", error " << rc
                      << ").\n";
            return 1;
        }
    }
    std::cout << kSuccess << "\n";
    return 0;
}

int RunRegExport(const Args& args) {
    if (WantsHelp(args)) return std::cout << kExportUsage, 0;
    RegOptions options;
    if (!ParseRegOptions(args, "EXPORT", &options)) return 1;
    if (options.positional.size() != 2) return SyntaxError("EXPORT");
    const auto path = ParseKeyPath(options.positional[0]);
    // A bare root is allowed here; it is opened with an empty sub-key name.
    if (!path) return InvalidKeyName("EXPORT");
    const std::string& file = options.positional[1];
    UniqueHKey key;
    // The key is opened before any prompt or file access, so a missing key leaves the file
    // untouched.
    if (const LONG rc = RegOpenKeyExW(path->root, Utf8ToUtf16(path->subKey), 0,
                                      KEY_READ | options.view, key.Put());
        rc != ERROR_SUCCESS) {
        return RegistryError(rc);
    }
    std::error_code ec;
    // The error_code form keeps exists from throwing; on error it returns false and the file is
    // treated as absent.
    if (!options.overwriteFile && std::filesystem::exists(file, ec) &&
        !AskYesNo("File " + file + " already exists. Overwrite (Yes/No)? ")) {
        std::cout << kCancelled << "\n";
        return 1;
    }
    std::vector<RegFileKey> keys;
    // The whole tree is collected before the output file is truncated.
    Collect(*path, key.Get(), options.view, &keys);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << WriteRegFile(keys);
    // A file that failed to open also fails here, since writing to a failed stream keeps it
    // failed.
    if (!out.flush()) {
        std::cerr << "ERROR: Error opening the file. There may be a disk or file system error.\n";
        return 1;
    }
    std::cout << kSuccess << "\n";
    return 0;
}

}  // namespace Quarvel::MachineTool
