// The .reg text format of regedit ("Windows Registry Editor Version 5.00"): key sections,
// quoted strings with \\ and \" escapes, dword:, hex: and hex(n): data, "-" for deletion.
#pragma once

#include <string>
#include <vector>

#include "platform/registry_api.h"
#include "platform/registry_data.h"

namespace Quarvel::MachineTool {

struct RegFileValue {
    std::u16string name;  // empty for the default value ("@")
    bool remove = false;
    DWORD type = Platform::REG_SZ;
    Platform::RegistryBytes data;
};

struct RegFileKey {
    std::string path;  // "HKEY_LOCAL_MACHINE\..." as written
    bool remove = false;
    std::vector<RegFileValue> values;
};

// Reads a file's bytes (UTF-16LE with a byte-order mark, or UTF-8). False with a reason
// when it is not a registry file.
bool ParseRegFile(const std::string& bytes, std::vector<RegFileKey>* keys, std::string* error);

// The file as regedit writes it: UTF-16LE with a byte-order mark, CRLF line ends.
std::string WriteRegFile(const std::vector<RegFileKey>& keys);

}  // namespace Quarvel::MachineTool
