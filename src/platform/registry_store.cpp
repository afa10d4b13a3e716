/*
 * Keeps the registry as SQLite rows. reg_key rows form a tree through their parent column, and
 * reg_value rows hang off a key id with their type and raw bytes. Lookups compare the folded form
 * of a name, so names match regardless of letter case while the name column keeps the spelling
 * that was written. Path functions walk one FindChild per part, listing functions order by folded
 * name so indexed access agrees with the full lists, and tree deletion uses a recursive query over
 * parent links. Failed SQLite steps map to the registry read or write error codes.
 */
#include "platform/registry_store.h"

#include "common/text_convert.h"
#include "platform/image_database.h"

namespace Quarvel::Platform::RegistryStore {

namespace {

// Converts the registry read error to LONG so it can be returned beside the ERROR_ codes the store
// uses.
LONG ReadFailure() {
    return static_cast<LONG>(RegistryReadError());
}
LONG WriteFailure() {
    return static_cast<LONG>(RegistryWriteError());
}

// A recursive query prefix whose sub table holds key ?1 and every key below it; callers append the
// statement that uses sub.
constexpr const char* kSubTree =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
    "SELECT k.id FROM reg_key k JOIN sub ON k.parent = sub.id) ";

}  // namespace

// Keys and values are looked up by this string, so "Run" and "RUN" reach the same row.
std::string FoldName(std::u16string_view name) {
    return Utf16ToUtf8(AsciiLower(name));
}

// Seeds ids 1 and 2 with parent 0 to match kMachineHive and kUsersHive, and AUTOINCREMENT keeps
// new keys from reusing those ids. The unique (parent, folded) index and the (key, folded) primary
// key allow one key or one value per folded name.
int CreateSchema(sqlite3* db) {
    return ExecSql(db,
                   "CREATE TABLE image_info(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
                   "CREATE TABLE reg_key(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " parent INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL);"
                   "CREATE UNIQUE INDEX reg_key_child ON reg_key(parent, folded);"
                   "CREATE TABLE reg_value(key INTEGER NOT NULL, name TEXT NOT NULL,"
                   " folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
                   " PRIMARY KEY(key, folded)) WITHOUT ROWID;"
                   "CREATE TABLE file_attribute(path TEXT PRIMARY KEY,"
                   " attributes INTEGER NOT NULL) WITHOUT ROWID;"
                   "INSERT INTO reg_key(id, parent, name, folded) VALUES"
                   " (1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
                   " (2, 0, 'HKEY_USERS', 'hkey_users');");
}

bool KeyExists(sqlite3* db, KeyId key) {
    Statement st(db, "SELECT 1 FROM reg_key WHERE id = ?1");
    st.Bind(1, key);
    return st.Step() == SQLITE_ROW;
}

LONG FindChild(sqlite3* db, KeyId parent, std::u16string_view name, KeyId* child) {
    Statement st(db, "SELECT id FROM reg_key WHERE parent = ?1 AND folded = ?2");
    st.Bind(1, parent).Bind(2, FoldName(name));
    const int rc = st.Step();
    if (rc == SQLITE_ROW) {
        *child = st.Int(0);
        return ERROR_SUCCESS;
    }
    // SQLITE_DONE means no matching row; any other step result is a read failure.
    return rc == SQLITE_DONE ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : ReadFailure();
}

LONG FindPath(sqlite3* db, KeyId from, const std::vector<std::u16string>& path, KeyId* key) {
    KeyId current = from;
    for (const auto& part : path) {
        // current is overwritten part by part, and an empty path returns from unchanged.
        if (const LONG rc = FindChild(db, current, part, &current); rc != ERROR_SUCCESS) {
            return rc;
        }
    }
    *key = current;
    return ERROR_SUCCESS;
}

LONG CreatePath(sqlite3* db, KeyId from, const std::vector<std::u16string>& path, KeyId* key,
                bool* created) {
    KeyId current = from;
    bool lastCreated = false;
    for (const auto& part : path) {
        KeyId child = 0;
        const LONG rc = FindChild(db, current, part, &child);
        // Only a not-found result inserts; any other error stops the walk and leaves the keys
        // created so far to the caller's transaction.
        if (rc == ERROR_FILE_NOT_FOUND) {
            Statement insert(db, "INSERT INTO reg_key(parent, name, folded) VALUES (?1, ?2, ?3)");
            insert.Bind(1, current).Bind(2, Utf16ToUtf8(part)).Bind(3, FoldName(part));
            if (insert.Step() != SQLITE_DONE) return WriteFailure();
            // The new row's id becomes the parent of the next part.
            child = sqlite3_last_insert_rowid(db);
            lastCreated = true;
        } else if (rc != ERROR_SUCCESS) {
            return rc;
        } else {
            // Reset on each part that already exists, so *created describes only the final part;
            // an empty path reports false.
            lastCreated = false;
        }
        current = child;
    }
    *key = current;
    if (created) *created = lastCreated;
    return ERROR_SUCCESS;
}

LONG ChildNames(sqlite3* db, KeyId key, std::vector<std::u16string>* names) {
    Statement st(db, "SELECT name FROM reg_key WHERE parent = ?1 ORDER BY folded");
    st.Bind(1, key);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) names->push_back(Utf8ToUtf16(st.Text(0)));
    return rc == SQLITE_DONE ? static_cast<LONG>(ERROR_SUCCESS) : ReadFailure();
}

// index maps to OFFSET in folded order, the same order ChildNames lists. An index past the last
// child gives ERROR_NO_MORE_ITEMS.
LONG ChildName(sqlite3* db, KeyId key, std::int64_t index, std::u16string* name) {
    Statement st(db,
                 "SELECT name FROM reg_key WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
    st.Bind(1, key).Bind(2, index);
    const int rc = st.Step();
    if (rc == SQLITE_ROW) {
        *name = Utf8ToUtf16(st.Text(0));
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? static_cast<LONG>(ERROR_NO_MORE_ITEMS) : ReadFailure();
}

LONG Values(sqlite3* db, KeyId key, std::vector<StoredValue>* values) {
    Statement st(db, "SELECT name, type, data FROM reg_value WHERE key = ?1 ORDER BY folded");
    st.Bind(1, key);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
        values->push_back({Utf8ToUtf16(st.Text(0)), static_cast<DWORD>(st.Int(1)), st.Blob(2)});
    }
    return rc == SQLITE_DONE ? static_cast<LONG>(ERROR_SUCCESS) : ReadFailure();
}

LONG ValueAt(sqlite3* db, KeyId key, std::int64_t index, StoredValue* value) {
    Statement st(db,
                 "SELECT name, type, data FROM reg_value WHERE key = ?1 ORDER BY folded "
                 "LIMIT 1 OFFSET ?2");
    st.Bind(1, key).Bind(2, index);
    const int rc = st.Step();
    if (rc == SQLITE_ROW) {
        *value = {Utf8ToUtf16(st.Text(0)), static_cast<DWORD>(st.Int(1)), st.Blob(2)};
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? static_cast<LONG>(ERROR_NO_MORE_ITEMS) : ReadFailure();
}

LONG GetValue(sqlite3* db, KeyId key, std::u16string_view name, StoredValue* value) {
    Statement st(db, "SELECT name, type, data FROM reg_value WHERE key = ?1 AND folded = ?2");
    st.Bind(1, key).Bind(2, FoldName(name));
    const int rc = st.Step();
    if (rc == SQLITE_ROW) {
        *value = {Utf8ToUtf16(st.Text(0)), static_cast<DWORD>(st.Int(1)), st.Blob(2)};
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : ReadFailure();
}

LONG SetValue(sqlite3* db, KeyId key, std::u16string_view name, DWORD type,
              const std::vector<std::uint8_t>& data) {
    // An existing value keeps the name it was first written with.
    Statement st(db,
                 "INSERT INTO reg_value(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
                 " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type,"
                 " data = excluded.data");
    // Writing "Path" after "PATH" updates the type and data of the row that is still named "PATH".
    st.Bind(1, key).Bind(2, Utf16ToUtf8(name)).Bind(3, FoldName(name)).Bind(4, type);
    st.BindBlob(5, data);
    return st.Step() == SQLITE_DONE ? static_cast<LONG>(ERROR_SUCCESS) : WriteFailure();
}

LONG DeleteValue(sqlite3* db, KeyId key, std::u16string_view name) {
    Statement st(db, "DELETE FROM reg_value WHERE key = ?1 AND folded = ?2");
    st.Bind(1, key).Bind(2, FoldName(name));
    if (st.Step() != SQLITE_DONE) return WriteFailure();
    // sqlite3_changes tells whether the DELETE matched a row, which separates a missing value from
    // a removed one.
    return sqlite3_changes(db) > 0 ? static_cast<LONG>(ERROR_SUCCESS)
                                   : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

LONG DeleteTree(sqlite3* db, KeyId key) {
    // Values go first: once the keys are gone, the recursive query finds only ?1 itself, and
    // values of deeper keys would no longer be selected.
    const std::string values = std::string(kSubTree) + "DELETE FROM reg_value WHERE key IN sub";
    const std::string keys = std::string(kSubTree) + "DELETE FROM reg_key WHERE id IN sub";
    for (const auto& sql : {values, keys}) {
        Statement st(db, sql.c_str());
        st.Bind(1, key);
        if (st.Step() != SQLITE_DONE) return WriteFailure();
    }
    return ERROR_SUCCESS;
}

LONG ClearKey(sqlite3* db, KeyId key) {
    std::vector<KeyId> children;
    {
        Statement st(db, "SELECT id FROM reg_key WHERE parent = ?1");
        st.Bind(1, key);
        int rc;
        while ((rc = st.Step()) == SQLITE_ROW) children.push_back(st.Int(0));
        if (rc != SQLITE_DONE) return ReadFailure();
    }
    for (KeyId child : children) {
        if (const LONG rc = DeleteTree(db, child); rc != ERROR_SUCCESS) return rc;
    }
    // Only the key's own values are removed here; its reg_key row stays.
    Statement st(db, "DELETE FROM reg_value WHERE key = ?1");
    st.Bind(1, key);
    return st.Step() == SQLITE_DONE ? static_cast<LONG>(ERROR_SUCCESS) : WriteFailure();
}

}  // namespace Quarvel::Platform::RegistryStore
