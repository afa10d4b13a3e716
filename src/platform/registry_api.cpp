/*
 * Implements the registry calls over the image database, where each HKEY is the address of a heap
 * RegistryKeyObject kept in a process-wide set. Each call first turns its HKEY into a
 * RegistryKeyObject through Lookup, which builds one on the fly for the five predefined roots.
 * ToPhysical maps the logical key to a hive and a list of stored names, applying the HKCU, HKCR,
 * HKCC and Wow6432Node rules. Database work runs in one ImageTransaction per call, and only
 * successful writes are committed. An opened key remembers the stored id it found, so it reports
 * ERROR_KEY_DELETED once that key is gone.
 */
#include "platform/registry_api.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "common/text_convert.h"
#include "platform/image_database.h"
#include "platform/machine_image.h"
#include "platform/registry_store.h"

namespace Quarvel::Platform {

// An open key: the predefined key and the path below it that the caller named, the view it
// was opened in, and the stored key it found then.
struct RegistryKeyObject {
    // Copied from the key the handle was opened below, so every handle keeps the predefined root
    // it started from.
    HKEY root = nullptr;
    // Components below root: the parent's, then those of subKey. ToPhysical rebuilds the stored
    // path from root and these.
    std::vector<std::u16string> path;
    // The rights asked for, without the view bits. WithKey compares the rights a call needs
    // against these.
    REGSAM access = 0;
    bool view32 = false;
    // The stored key found when the handle was opened. It stays 0 for predefined roots, which are
    // looked up by path on every call.
    KeyId id = 0;
    bool predefined = false;
};

namespace {

// These bits choose a view rather than grant a right, so they are removed before sam is kept as
// access.
constexpr REGSAM kViewBits = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

// Guards g_handles, since handles may be opened, looked up and closed from several threads.
std::mutex g_handlesMutex;
// Lookup dereferences only a pointer found here, so a closed or unknown handle gives
// ERROR_INVALID_HANDLE.
std::unordered_set<HKEY> g_handles;

bool IsPredefined(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
           key == HKEY_USERS || key == HKEY_CURRENT_CONFIG;
}

// Which view a key opens in: an explicit flag, else the view of the key it is opened from,
// else the process's own. An x86 Windows has one view only.
bool ChooseView32(const MachineImage& image, REGSAM sam, const RegistryKeyObject& parent) {
    // KEY_WOW64_64KEY is tested first, so when both view bits are set the 64-bit view wins. A
    // non-x64 image always gets false.
    if (image.Arch() != Architecture::X64 || (sam & KEY_WOW64_64KEY)) return false;
    if (sam & KEY_WOW64_32KEY) return true;
    // Predefined roots follow the process. A key opened below an opened key inherits that key's
    // view unless a flag overrides it.
    return parent.predefined ? ProcessRunsUnderWow64() : parent.view32;
}

// What an HKEY stands for; ERROR_INVALID_HANDLE for a key that is not open.
LONG Lookup(const MachineImage& image, HKEY key, RegistryKeyObject* out) {
    // Predefined roots are never registered. Each lookup builds a fresh object with full access,
    // the process's view and id 0.
    if (IsPredefined(key)) {
        *out = {};
        out->root = key;
        out->access = KEY_ALL_ACCESS;
        out->predefined = true;
        out->view32 = ChooseView32(image, 0, *out);
        return ERROR_SUCCESS;
    }
    std::lock_guard lock(g_handlesMutex);
    if (!key || !g_handles.count(key)) return ERROR_INVALID_HANDLE;
    *out = *key;
    return ERROR_SUCCESS;
}

LONG SplitKeyPath(std::u16string_view subKey, std::vector<std::u16string>* parts) {
    // Only a leading backslash is refused. Empty components are skipped, so "A\\B\" gives A and B,
    // and an empty subKey adds nothing and names the root itself.
    if (!subKey.empty() && subKey[0] == u'\\') return ERROR_BAD_PATHNAME;
    std::size_t start = 0;
    // "<=" lets the component after the last backslash be taken. Parts are appended to what *parts
    // already holds.
    while (start <= subKey.size()) {
        auto end = subKey.find(u'\\', start);
        if (end == std::u16string_view::npos) end = subKey.size();
        if (end > start) parts->emplace_back(subKey.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// The hive to search and the names below it. HKLM keeps the default machine hive with no prefix.
struct PhysicalPath {
    KeyId hive = kMachineHive;
    std::vector<std::u16string> parts;
};

// Where a logical key is stored. HKCU is the image user's key under HKEY_USERS, HKCC the
// current hardware profile, and HKCR the view of HKLM\Software\Classes (so that a 32-bit view
// of it lands under Wow6432Node as well). In the 32-bit view HKLM\Software\X is
// HKLM\Software\Wow6432Node\X.
PhysicalPath ToPhysical(const MachineImage& image, const RegistryKeyObject& key) {
    PhysicalPath p;
    if (key.root == HKEY_USERS) {
        p.hive = kUsersHive;
    } else if (key.root == HKEY_CURRENT_USER) {
        p.hive = kUsersHive;
        // HKCU is the image user's SID key under HKEY_USERS.
        p.parts = {image.UserSid()};
    } else if (key.root == HKEY_CLASSES_ROOT) {
        p.parts = {u"SOFTWARE", u"Classes"};
    } else if (key.root == HKEY_CURRENT_CONFIG) {
        p.parts = {u"SYSTEM", u"CurrentControlSet", u"Hardware Profiles", u"Current"};
    }
    p.parts.insert(p.parts.end(), key.path.begin(), key.path.end());
    // Only the machine hive is redirected, so HKCU is never redirected. In the 32-bit view
    // HKCR\CLSID becomes SOFTWARE\Wow6432Node\Classes\CLSID, and a path already naming Wow6432Node
    // second is left alone.
    if (key.view32 && p.hive == kMachineHive && !p.parts.empty() &&
        EqualsNoCase(p.parts[0], u"software") &&
        !(p.parts.size() > 1 && EqualsNoCase(p.parts[1], u"wow6432node"))) {
        p.parts.insert(p.parts.begin() + 1, u"Wow6432Node");
    }
    return p;
}

// The stored key behind an HKEY now: ERROR_KEY_DELETED when an open key has gone.
LONG CurrentId(const MachineImage& image, const RegistryKeyObject& key, KeyId* id) {
    sqlite3* db = image.Database();
    // Runs inside the caller's transaction, so the existence check and the work that follows see
    // the same state.
    if (!key.predefined) {
        if (!RegistryStore::KeyExists(db, key.id)) return ERROR_KEY_DELETED;
        *id = key.id;
        return ERROR_SUCCESS;
    }
    // A predefined root has no stored id, so its physical path is searched anew and FindPath's
    // code is returned as is.
    const PhysicalPath p = ToPhysical(image, key);
    return RegistryStore::FindPath(db, p.hive, p.parts, id);
}

// Runs one read or write against the key that an HKEY stands for, in one transaction.
template <typename Body>
LONG WithKey(HKEY key, REGSAM needed, ImageTransaction::Kind kind, Body body) {
    MachineImage* image = TryCurrentMachine();
    if (!image) return ERROR_CANTOPEN;
    RegistryKeyObject k;
    if (const LONG rc = Lookup(*image, key, &k); rc != ERROR_SUCCESS) return rc;
    // Rights are checked before any transaction starts. Predefined roots carry KEY_ALL_ACCESS and
    // always pass.
    if ((k.access & needed) != needed) return ERROR_ACCESS_DENIED;
    ImageTransaction tx(image->Database(), kind);
    if (!tx.Begun()) {
        return static_cast<LONG>(kind == ImageTransaction::Kind::Read ? RegistryReadError()
                                                                      : RegistryWriteError());
    }
    KeyId id = 0;
    if (const LONG rc = CurrentId(*image, k, &id); rc != ERROR_SUCCESS) return rc;
    const LONG rc = body(image->Database(), id);
    // Read transactions are never committed, and a failing body leaves a write uncommitted.
    if (rc != ERROR_SUCCESS || kind == ImageTransaction::Kind::Read) return rc;
    return tx.Commit() == SQLITE_OK ? static_cast<LONG>(ERROR_SUCCESS)
                                    : static_cast<LONG>(RegistryWriteError());
}

// The key named by subKey below root, with its view; checks that root is still there.
struct Target {
    MachineImage* image = nullptr;
    RegistryKeyObject parent;
    RegistryKeyObject key;
};

// Builds the key from the root's object: the same root and path with subKey's parts appended,
// access and view taken from sam. Nothing is searched in the store yet.
LONG PrepareTarget(HKEY root, std::u16string_view subKey, REGSAM sam, Target* target) {
    target->image = TryCurrentMachine();
    if (!target->image) return ERROR_CANTOPEN;
    // This reference is bound before Lookup fills target->parent, so the lines below read the
    // filled object.
    const RegistryKeyObject& parent = target->parent;
    if (const LONG rc = Lookup(*target->image, root, &target->parent); rc != ERROR_SUCCESS) {
        return rc;
    }
    RegistryKeyObject& key = target->key;
    key = parent;
    if (const LONG rc = SplitKeyPath(subKey, &key.path); rc != ERROR_SUCCESS) return rc;
    key.access = sam & ~kViewBits;
    key.view32 = ChooseView32(*target->image, sam, parent);
    // The result is always an opened key, even for an empty subKey below a predefined root, so it
    // carries its own stored id.
    key.predefined = false;
    return ERROR_SUCCESS;
}

// Callers run this after their transaction begins, so the later FindPath sees the same state. A
// predefined root needs no check.
LONG ParentStillThere(const Target& target) {
    if (target.parent.predefined) return ERROR_SUCCESS;
    return RegistryStore::KeyExists(target.image->Database(), target.parent.id)
               ? static_cast<LONG>(ERROR_SUCCESS)
               : static_cast<LONG>(ERROR_KEY_DELETED);
}

HKEY Register(const RegistryKeyObject& key) {
    // The object's address is the HKEY. RegCloseKey erases it from the set and deletes it.
    auto* handle = new RegistryKeyObject(key);
    std::lock_guard lock(g_handlesMutex);
    g_handles.insert(handle);
    return handle;
}

}  // namespace

LONG RegOpenKeyExW(HKEY root, std::u16string_view subKey, DWORD, REGSAM sam, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Target target;
    if (const LONG rc = PrepareTarget(root, subKey, sam, &target); rc != ERROR_SUCCESS) return rc;
    sqlite3* db = target.image->Database();
    ImageTransaction tx(db, ImageTransaction::Kind::Read);
    if (!tx.Begun()) return static_cast<LONG>(RegistryReadError());
    if (const LONG rc = ParentStillThere(target); rc != ERROR_SUCCESS) return rc;
    // The read transaction is never committed. It only gives the check and the search one
    // consistent view.
    const PhysicalPath p = ToPhysical(*target.image, target.key);
    if (const LONG rc = RegistryStore::FindPath(db, p.hive, p.parts, &target.key.id);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    *result = Register(target.key);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY root, std::u16string_view subKey, DWORD, REGSAM sam, HKEY* result,
                     DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Target target;
    if (const LONG rc = PrepareTarget(root, subKey, sam, &target); rc != ERROR_SUCCESS) return rc;
    sqlite3* db = target.image->Database();
    ImageTransaction tx(db, ImageTransaction::Kind::Write);
    if (!tx.Begun()) return static_cast<LONG>(RegistryWriteError());
    if (const LONG rc = ParentStillThere(target); rc != ERROR_SUCCESS) return rc;
    const PhysicalPath p = ToPhysical(*target.image, target.key);
    KeyId id = 0;
    const LONG found = RegistryStore::FindPath(db, p.hive, p.parts, &id);
    // Only a missing key is created, and any other FindPath error is returned. HKLM\NewTop\X is
    // refused because NewTop is not already a child of the hive. The parent handle also needs
    // KEY_CREATE_SUB_KEY.
    if (found == ERROR_FILE_NOT_FOUND) {
        KeyId top = 0;
        // Keys are made below the hives' own keys, never directly in a hive.
        if (p.parts.empty() ||
            RegistryStore::FindChild(db, p.hive, p.parts[0], &top) != ERROR_SUCCESS ||
            !(target.parent.access & KEY_CREATE_SUB_KEY)) {
            return ERROR_ACCESS_DENIED;
        }
        bool created = false;
        if (const LONG rc = RegistryStore::CreatePath(db, p.hive, p.parts, &id, &created);
            rc != ERROR_SUCCESS) {
            return rc;
        }
        // Committed only when a key was made, so opening an existing key writes nothing.
        if (tx.Commit() != SQLITE_OK) return static_cast<LONG>(RegistryWriteError());
    } else if (found != ERROR_SUCCESS) {
        return found;
    }
    // found still holds the first search's result: ERROR_SUCCESS means an existing key was opened,
    // and ERROR_FILE_NOT_FOUND means one was created.
    if (disposition) {
        *disposition = found == ERROR_SUCCESS ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    }
    target.key.id = id;
    *result = Register(target.key);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    // Predefined roots were never registered, so closing one succeeds and frees nothing.
    if (IsPredefined(key)) return ERROR_SUCCESS;
    std::lock_guard lock(g_handlesMutex);
    // Erasing under the lock before deleting means a second close of the same handle finds nothing
    // and returns ERROR_INVALID_HANDLE.
    if (!key || g_handles.erase(key) == 0) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type, BYTE* data,
                      DWORD* dataSize) {
    // A buffer without a size is refused. With data null, the call reports only the type and the
    // needed size.
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    return WithKey(key, KEY_QUERY_VALUE, ImageTransaction::Kind::Read,
                   [&](sqlite3* db, KeyId id) -> LONG {
                       StoredValue value;
                       if (const LONG rc = RegistryStore::GetValue(db, id, valueName, &value);
                           rc != ERROR_SUCCESS) {
                           return rc;
                       }
                       if (type) *type = value.type;
                       const auto size = static_cast<DWORD>(value.data.size());
                       // Example: a 10-byte value with *dataSize 8 returns ERROR_MORE_DATA with
                       // *dataSize set to 10 and nothing copied. *type is already set.
                       if (data && *dataSize < size) {
                           *dataSize = size;
                           return ERROR_MORE_DATA;
                       }
                       if (data) std::copy(value.data.begin(), value.data.end(), data);
                       if (dataSize) *dataSize = size;
                       return ERROR_SUCCESS;
                   });
}

LONG RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type, const BYTE* data,
                    DWORD dataSize) {
    if (!data && dataSize) return ERROR_INVALID_PARAMETER;
    // The bytes are copied before the transaction. Null data with size 0 stores an empty value.
    const std::vector<BYTE> bytes(data, data + (data ? dataSize : 0));
    return WithKey(key, KEY_SET_VALUE, ImageTransaction::Kind::Write, [&](sqlite3* db, KeyId id) {
        return RegistryStore::SetValue(db, id, valueName, type, bytes);
    });
}

LONG RegDeleteValueW(HKEY key, std::u16string_view valueName) {
    // Deleting a value needs KEY_SET_VALUE, as setting one does.
    return WithKey(key, KEY_SET_VALUE, ImageTransaction::Kind::Write, [&](sqlite3* db, KeyId id) {
        return RegistryStore::DeleteValue(db, id, valueName);
    });
}

LONG RegDeleteKeyExW(HKEY root, std::u16string_view subKey, REGSAM sam, DWORD) {
    Target target;
    // Here sam chooses the view of the key to delete.
    if (const LONG rc = PrepareTarget(root, subKey, sam, &target); rc != ERROR_SUCCESS) return rc;
    // A predefined key itself cannot be deleted.
    if (target.parent.predefined && target.key.path.empty()) return ERROR_ACCESS_DENIED;
    sqlite3* db = target.image->Database();
    ImageTransaction tx(db, ImageTransaction::Kind::Write);
    if (!tx.Begun()) return static_cast<LONG>(RegistryWriteError());
    if (const LONG rc = ParentStillThere(target); rc != ERROR_SUCCESS) return rc;
    const PhysicalPath p = ToPhysical(*target.image, target.key);
    KeyId id = 0;
    if (const LONG rc = RegistryStore::FindPath(db, p.hive, p.parts, &id); rc != ERROR_SUCCESS) {
        return rc;
    }
    std::u16string child;
    // A child at index 0 means the key has sub-keys, so only a key without sub-keys reaches
    // DeleteTree.
    if (RegistryStore::ChildName(db, id, 0, &child) == ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
    if (const LONG rc = RegistryStore::DeleteTree(db, id); rc != ERROR_SUCCESS) return rc;
    return tx.Commit() == SQLITE_OK ? static_cast<LONG>(ERROR_SUCCESS)
                                    : static_cast<LONG>(RegistryWriteError());
}

LONG RegDeleteTreeW(HKEY root, std::u16string_view subKey) {
    // With an empty subKey, ClearKey empties the key that root names and keeps the key itself.
    // Needed rights of 0 let any open handle pass.
    if (subKey.empty()) {
        return WithKey(root, 0, ImageTransaction::Kind::Write,
                       [](sqlite3* db, KeyId id) { return RegistryStore::ClearKey(db, id); });
    }
    Target target;
    // With sam 0 the view is the root's. The found key and everything below it go in one
    // transaction.
    if (const LONG rc = PrepareTarget(root, subKey, 0, &target); rc != ERROR_SUCCESS) return rc;
    sqlite3* db = target.image->Database();
    ImageTransaction tx(db, ImageTransaction::Kind::Write);
    if (!tx.Begun()) return static_cast<LONG>(RegistryWriteError());
    if (const LONG rc = ParentStillThere(target); rc != ERROR_SUCCESS) return rc;
    const PhysicalPath p = ToPhysical(*target.image, target.key);
    KeyId id = 0;
    if (const LONG rc = RegistryStore::FindPath(db, p.hive, p.parts, &id); rc != ERROR_SUCCESS) {
        return rc;
    }
    if (const LONG rc = RegistryStore::DeleteTree(db, id); rc != ERROR_SUCCESS) return rc;
    return tx.Commit() == SQLITE_OK ? static_cast<LONG>(ERROR_SUCCESS)
                                    : static_cast<LONG>(RegistryWriteError());
}

LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) {
    if (!name) return ERROR_INVALID_PARAMETER;
    return WithKey(
        key, KEY_ENUMERATE_SUB_KEYS, ImageTransaction::Kind::Read,
        [&](sqlite3* db, KeyId id) { return RegistryStore::ChildName(db, id, index, name); });
}

LONG RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                   std::vector<BYTE>* data) {
    if (!name) return ERROR_INVALID_PARAMETER;
    // name, type and data are moved out of the stored value, and data receives the whole value
    // with no size limit.
    return WithKey(key, KEY_QUERY_VALUE, ImageTransaction::Kind::Read,
                   [&](sqlite3* db, KeyId id) -> LONG {
                       StoredValue value;
                       if (const LONG rc = RegistryStore::ValueAt(db, id, index, &value);
                           rc != ERROR_SUCCESS) {
                           return rc;
                       }
                       *name = std::move(value.name);
                       if (type) *type = value.type;
                       if (data) *data = std::move(value.data);
                       return ERROR_SUCCESS;
                   });
}

LONG RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength) {
    // Name lengths count UTF-16 units and value sizes count bytes. A key with no sub-keys or
    // values reports zeros.
    return WithKey(
        key, KEY_QUERY_VALUE, ImageTransaction::Kind::Read, [&](sqlite3* db, KeyId id) -> LONG {
            std::vector<std::u16string> children;
            std::vector<StoredValue> stored;
            if (const LONG rc = RegistryStore::ChildNames(db, id, &children); rc != ERROR_SUCCESS) {
                return rc;
            }
            if (const LONG rc = RegistryStore::Values(db, id, &stored); rc != ERROR_SUCCESS) {
                return rc;
            }
            DWORD longestKey = 0, longestName = 0, largest = 0;
            for (const auto& c : children) {
                longestKey = std::max(longestKey, static_cast<DWORD>(c.size()));
            }
            for (const auto& v : stored) {
                longestName = std::max(longestName, static_cast<DWORD>(v.name.size()));
                largest = std::max(largest, static_cast<DWORD>(v.data.size()));
            }
            if (subKeys) *subKeys = static_cast<DWORD>(children.size());
            if (maxSubKeyLength) *maxSubKeyLength = longestKey;
            if (values) *values = static_cast<DWORD>(stored.size());
            if (maxValueNameLength) *maxValueNameLength = longestName;
            if (maxValueLength) *maxValueLength = largest;
            return ERROR_SUCCESS;
        });
}

}  // namespace Quarvel::Platform
