/*
 * Keeps the file_attribute table of the current machine image in step with the files, one row per
 * key from FileKeyOf holding a DWORD of attributes. Reads run in a read transaction. Every change
 * runs in a write transaction that commits only after its statements finish with SQLITE_DONE, so a
 * failed step is undone by the transaction's rollback. Moves and drops cover a whole subtree: the
 * key itself and every key that starts with it followed by a backslash.
 */
#include "platform/file_attributes.h"

#include "platform/image_database.h"
#include "platform/machine_image.h"
#include "platform/path_mapping.h"

namespace Quarvel::Platform {

namespace {

constexpr DWORD kArchive = 0x20;

// Rows of the path itself and of everything below it.
constexpr const char* kSubtree = "(path = ?1 OR substr(path, 1, length(?1) + 1) = ?1 || '\\')";

// Runs one statement with ?1 bound to key, and ?2 to *other when it is given. It returns false
// when there is no image, when BEGIN IMMEDIATE fails, or when the step or the commit fails.
bool Write(const std::string& sql, const std::string& key, const std::string* other) {
    MachineImage* image = TryCurrentMachine();
    if (!image) return false;
    ImageTransaction tx(image->Database(), ImageTransaction::Kind::Write);
    if (!tx.Begun()) return false;
    Statement st(image->Database(), sql.c_str());
    st.Bind(1, key);
    if (other) st.Bind(2, *other);
    return st.Step() == SQLITE_DONE && tx.Commit() == SQLITE_OK;
}

}  // namespace

std::optional<DWORD> LoadFileAttributes(const std::string& linuxPath) {
    // The key is taken before the transaction: finding the image may itself open one.
    const std::string key = FileKeyOf(linuxPath);
    MachineImage* image = TryCurrentMachine();
    if (!image) return std::nullopt;
    ImageTransaction tx(image->Database(), ImageTransaction::Kind::Read);
    Statement st(image->Database(), "SELECT attributes FROM file_attribute WHERE path = ?1");
    st.Bind(1, key);
    // A failed prepare also ends here, because Step returns the prepare error, so a database fault
    // reads the same as no record.
    if (st.Step() != SQLITE_ROW) return std::nullopt;
    return static_cast<DWORD>(st.Int(0));
}

bool StoreFileAttributes(const std::string& linuxPath, DWORD attributes, bool directory) {
    // Bits outside the settable set are dropped before the comparison below. A file given 0x30
    // becomes 0x20, which matches a fresh file, so its row is deleted.
    attributes &= kSettableFileAttributes;
    const std::string key = FileKeyOf(linuxPath);
    // The attributes a fresh entry has are not recorded.
    if (attributes == (directory ? 0 : kArchive)) {
        return Write("DELETE FROM file_attribute WHERE path = ?1", key, nullptr);
    }
    const std::string value = std::to_string(attributes);
    return Write("INSERT OR REPLACE INTO file_attribute(path, attributes) VALUES (?1, ?2)", key,
                 &value);
}

bool MoveFileAttributes(const std::string& fromLinuxPath, const std::string& toLinuxPath) {
    const std::string from = FileKeyOf(fromLinuxPath);
    const std::string to = FileKeyOf(toLinuxPath);
    // Paths with the same key share one set of records, so there is nothing to move.
    if (from == to) return true;
    MachineImage* image = TryCurrentMachine();
    if (!image) return false;
    sqlite3* db = image->Database();
    ImageTransaction tx(db, ImageTransaction::Kind::Write);
    if (!tx.Begun()) return false;
    // Records left at the target by a file that was replaced go first.
    Statement drop(db, (std::string("DELETE FROM file_attribute WHERE ") + kSubtree).c_str());
    drop.Bind(1, to);
    // Each matching key has its first length(from) characters replaced by to. With from "a" and to
    // "bb", the row "a\x" becomes "bb\x".
    Statement move(db, (std::string("UPDATE file_attribute SET path = ?2 || substr(path, "
                                    "length(?1) + 1) WHERE ") +
                        kSubtree)
                           .c_str());
    move.Bind(1, from).Bind(2, to);
    // The && chain runs drop before move. If the move ran first, the drop would delete rows just
    // moved under the target.
    return drop.Step() == SQLITE_DONE && move.Step() == SQLITE_DONE && tx.Commit() == SQLITE_OK;
}

bool DropFileAttributes(const std::string& linuxPath) {
    return Write(std::string("DELETE FROM file_attribute WHERE ") + kSubtree, FileKeyOf(linuxPath),
                 nullptr);
}

}  // namespace Quarvel::Platform
