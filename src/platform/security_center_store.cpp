/*
 * Keeps WMI instances of the two Security Center classes in the current machine image's SQLite
 * database, in one table of instances and one of their properties. Each public call gets the
 * database from the current machine, opens a write transaction and creates the tables if they are
 * missing. Only then does it read or write, committing at the end. Namespace and class are checked
 * before anything is stored, and root\SecurityCenter2 is accepted only when the image is not XP.
 */
#include "platform/security_center_store.h"

#include "common/text_convert.h"
#include "platform/image_database.h"
#include "platform/machine_image.h"

namespace Quarvel::Platform {

namespace {

// COLLATE NOCASE makes the namespace and class filters and property names match regardless of
// ASCII case. A second property that differs only in case replaces the first under INSERT OR
// REPLACE.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS wmi_instance ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " namespace TEXT NOT NULL COLLATE NOCASE,"
    " class TEXT NOT NULL COLLATE NOCASE);"
    "CREATE TABLE IF NOT EXISTS wmi_property ("
    " instance INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " vt INTEGER NOT NULL,"
    " bits INTEGER NOT NULL,"
    " text TEXT NOT NULL,"
    " PRIMARY KEY (instance, name));";

// The rows of one instance, read after the instances themselves.
DWORD ReadProperties(sqlite3* db, WmiInstance* instance) {
    // ORDER BY rowid returns properties in the order they were written. A replaced property is
    // reinserted, so it reads back at the place of its last write.
    Statement select(db,
                     "SELECT name, vt, bits, text FROM wmi_property WHERE instance = ?1"
                     " ORDER BY rowid");
    select.Bind(1, instance->id);
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        instance->properties.push_back(
            {Utf8ToUtf16(select.Text(0)),
             {static_cast<VARTYPE>(select.Int(1)), select.Int(2), Utf8ToUtf16(select.Text(3))}});
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : RegistryReadError();
}

// Returns nullptr when no machine is current, which callers turn into a registry error.
sqlite3* Database() {
    MachineImage* image = TryCurrentMachine();
    return image ? image->Database() : nullptr;
}

}  // namespace

bool SecurityCenterHasNamespace(std::u16string_view nameSpace) {
    if (EqualsNoCase(nameSpace, kSecurityCenterNamespace)) return true;
    if (!EqualsNoCase(nameSpace, kSecurityCenter2Namespace)) return false;
    const MachineImage* image = TryCurrentMachine();
    // Without a current image, only root\SecurityCenter is accepted.
    return image != nullptr && image->Windows() != WindowsRelease::XP;
}

bool SecurityCenterHasClass(std::u16string_view className) {
    return EqualsNoCase(className, kAntiVirusProductClass) ||
           EqualsNoCase(className, kFirewallProductClass);
}

DWORD AddSecurityCenterInstance(const WmiInstance& instance) {
    if (!SecurityCenterHasNamespace(instance.nameSpace)) return ERROR_PATH_NOT_FOUND;
    if (!SecurityCenterHasClass(instance.className)) return ERROR_INVALID_PARAMETER;
    // instance.id is ignored, and the new row gets its id from AUTOINCREMENT.
    sqlite3* db = Database();
    if (db == nullptr) return RegistryWriteError();
    ImageTransaction transaction(db, ImageTransaction::Kind::Write);
    if (!transaction.Begun() || ExecSql(db, kSchema) != SQLITE_OK) return RegistryWriteError();
    Statement insert(db, "INSERT INTO wmi_instance (namespace, class) VALUES (?1, ?2)");
    insert.Bind(1, Utf16ToUtf8(instance.nameSpace)).Bind(2, Utf16ToUtf8(instance.className));
    if (insert.Step() != SQLITE_DONE) return RegistryWriteError();
    const std::int64_t id = sqlite3_last_insert_rowid(db);
    for (const WmiProperty& property : instance.properties) {
        Statement set(db,
                      "INSERT OR REPLACE INTO wmi_property (instance, name, vt, bits, text)"
                      " VALUES (?1, ?2, ?3, ?4, ?5)");
        set.Bind(1, id)
            .Bind(2, Utf16ToUtf8(property.name))
            .Bind(3, std::int64_t{property.value.vt})
            .Bind(4, property.value.bits)
            .Bind(5, Utf16ToUtf8(property.value.text));
        // A failing property returns before Commit, so this call never commits the instance row.
        if (set.Step() != SQLITE_DONE) return RegistryWriteError();
    }
    return transaction.Commit() == SQLITE_OK ? ERROR_SUCCESS : RegistryWriteError();
}

DWORD ListSecurityCenterInstances(std::u16string_view nameSpace, std::u16string_view className,
                                  std::vector<WmiInstance>* instances) {
    instances->clear();
    sqlite3* db = Database();
    if (db == nullptr) return RegistryReadError();
    // Write: the first use of an image creates the tables.
    ImageTransaction transaction(db, ImageTransaction::Kind::Write);
    if (!transaction.Begun() || ExecSql(db, kSchema) != SQLITE_OK) return RegistryReadError();
    // An empty filter equals '' and matches every row, so ("", "FirewallProduct") returns the
    // firewall instances of both namespaces.
    Statement select(db,
                     "SELECT id, namespace, class FROM wmi_instance"
                     " WHERE (?1 = '' OR namespace = ?1) AND (?2 = '' OR class = ?2)"
                     " ORDER BY id");
    select.Bind(1, Utf16ToUtf8(nameSpace)).Bind(2, Utf16ToUtf8(className));
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        instances->push_back(
            {select.Int(0), Utf8ToUtf16(select.Text(1)), Utf8ToUtf16(select.Text(2)), {}});
    }
    if (rc != SQLITE_DONE) return RegistryReadError();
    // Properties are read only after the instance query has reached SQLITE_DONE, with one query
    // per instance.
    for (WmiInstance& instance : *instances) {
        if (const DWORD error = ReadProperties(db, &instance); error != ERROR_SUCCESS) {
            return error;
        }
    }
    return transaction.Commit() == SQLITE_OK ? ERROR_SUCCESS : RegistryReadError();
}

DWORD ClearSecurityCenterInstances() {
    sqlite3* db = Database();
    if (db == nullptr) return RegistryWriteError();
    ImageTransaction transaction(db, ImageTransaction::Kind::Write);
    // Deleting rows keeps the AUTOINCREMENT counter, so instances added later get ids above any
    // that were cleared.
    if (!transaction.Begun() || ExecSql(db, kSchema) != SQLITE_OK ||
        ExecSql(db, "DELETE FROM wmi_property; DELETE FROM wmi_instance;") != SQLITE_OK) {
        return RegistryWriteError();
    }
    return transaction.Commit() == SQLITE_OK ? ERROR_SUCCESS : RegistryWriteError();
}

}  // namespace Quarvel::Platform
