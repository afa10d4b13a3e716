// The registry's storage in the image database: keys as rows under their parent, values
// with their type and the bytes Windows keeps. Names are matched on their folded (lower
// case) form and keep the case they were first written with. Every function expects the
// caller's ImageTransaction to be open.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::Platform {

using KeyId = std::int64_t;

// The two stored hives; the other predefined keys are views into them.
inline constexpr KeyId kMachineHive = 1;  // HKEY_LOCAL_MACHINE
inline constexpr KeyId kUsersHive = 2;    // HKEY_USERS

struct StoredValue {
    std::u16string name;
    DWORD type = 0;
    std::vector<std::uint8_t> data;
};

namespace RegistryStore {

// Creates the tables and the two hives of a new database.
int CreateSchema(sqlite3* db);

bool KeyExists(sqlite3* db, KeyId key);
// ERROR_FILE_NOT_FOUND when the parent has no such child.
LONG FindChild(sqlite3* db, KeyId parent, std::u16string_view name, KeyId* child);
// Walks the path from the key; ERROR_FILE_NOT_FOUND at the first missing part.
LONG FindPath(sqlite3* db, KeyId from, const std::vector<std::u16string>& path, KeyId* key);
// Creates what is missing on the path; *created tells whether the last part was new.
LONG CreatePath(sqlite3* db, KeyId from, const std::vector<std::u16string>& path, KeyId* key,
                bool* created);

// The sub-key names and the values of a key, in folded-name order.
LONG ChildNames(sqlite3* db, KeyId key, std::vector<std::u16string>* names);
LONG ChildName(sqlite3* db, KeyId key, std::int64_t index, std::u16string* name);
LONG Values(sqlite3* db, KeyId key, std::vector<StoredValue>* values);
LONG ValueAt(sqlite3* db, KeyId key, std::int64_t index, StoredValue* value);
LONG GetValue(sqlite3* db, KeyId key, std::u16string_view name, StoredValue* value);
LONG SetValue(sqlite3* db, KeyId key, std::u16string_view name, DWORD type,
              const std::vector<std::uint8_t>& data);
LONG DeleteValue(sqlite3* db, KeyId key, std::u16string_view name);
// Deletes the key with everything below it.
LONG DeleteTree(sqlite3* db, KeyId key);
// Deletes every sub-key and value below the key, keeping the key.
LONG ClearKey(sqlite3* db, KeyId key);

// The case-folded form that names are compared by.
std::string FoldName(std::u16string_view name);

}  // namespace RegistryStore

}  // namespace Quarvel::Platform
