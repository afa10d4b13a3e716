#include "platform/pending_renames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/last_error.h"
#include "platform/file_api.h"
#include "platform/file_attributes.h"
#include "platform/image_database.h"
#include "platform/machine_image.h"
#include "platform/path_mapping.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"
#include "platform/registry_store.h"

namespace Quarvel::Platform {

namespace {

constexpr std::u16string_view kNtPrefix = u"\\??\\";
const std::vector<std::u16string> kSessionManager = {u"SYSTEM", u"CurrentControlSet", u"Control",
                                                     u"Session Manager"};
constexpr std::u16string_view kValueName = u"PendingFileRenameOperations";

// Every string of the value, empty ones included (a delete's target is empty).
std::vector<std::u16string> SplitStrings(const RegistryBytes& data) {
    // Starts with one empty string, and each zero unit closes the current string and opens a new
    // one: the units a, 0, 0 give "a", "", "". An odd trailing byte is ignored.
    std::vector<std::u16string> strings(1);
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) {
            strings.emplace_back();
        } else {
            strings.back() += unit;
        }
    }
    return strings;
}

std::vector<PendingFileRename> ParsePairs(const RegistryBytes& data) {
    const std::vector<std::u16string> strings = SplitStrings(data);
    std::vector<PendingFileRename> pairs;
    // The walk stops at the first empty source, which the list's closing zero provides. A delete
    // of X splits into "X", "", "", "": index 1 is its empty target, and index 2 ends the walk.
    for (std::size_t i = 0; i < strings.size() && !strings[i].empty(); i += 2) {
        PendingFileRename op;
        op.from = strings[i];
        const std::u16string to = i + 1 < strings.size() ? strings[i + 1] : u"";
        // A leading "!" marks a replacing rename. It is stripped here and written back by
        // EncodePairs, so op.to never carries it.
        op.replace = !to.empty() && to[0] == u'!';
        op.to = op.replace ? to.substr(1) : to;
        pairs.push_back(std::move(op));
    }
    return pairs;
}

RegistryBytes EncodePairs(const std::vector<PendingFileRename>& pairs) {
    std::u16string units;
    for (const auto& op : pairs) {
        units += op.from + u'\0';
        units += (op.replace ? u"!" : u"") + op.to + u'\0';
    }
    // The extra zero closes the list, so an empty queue encodes to two zero bytes.
    units += u'\0';
    RegistryBytes bytes;
    for (char16_t c : units) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

// Reads the queue and removes it, in one transaction.
LONG TakeQueue(std::vector<PendingFileRename>* pairs) {
    MachineImage* image = TryCurrentMachine();
    if (!image) return ERROR_CANTOPEN;
    sqlite3* db = image->Database();
    ImageTransaction tx(db, ImageTransaction::Kind::Write);
    if (!tx.Begun()) return static_cast<LONG>(RegistryReadError());
    KeyId key = 0;
    // A missing key or value means nothing is queued: success, with *pairs left as it was.
    if (RegistryStore::FindPath(db, kMachineHive, kSessionManager, &key) != ERROR_SUCCESS) {
        return ERROR_SUCCESS;
    }
    StoredValue value;
    if (RegistryStore::GetValue(db, key, kValueName, &value) != ERROR_SUCCESS) {
        return ERROR_SUCCESS;
    }
    *pairs = ParsePairs(value.data);
    // The value goes before any operation runs, so operations that later fail are not queued
    // again.
    if (const LONG rc = RegistryStore::DeleteValue(db, key, kValueName); rc != ERROR_SUCCESS) {
        return rc;
    }
    return tx.Commit() == SQLITE_OK ? static_cast<LONG>(ERROR_SUCCESS)
                                    : static_cast<LONG>(RegistryWriteError());
}

std::u16string WithoutNtPrefix(std::u16string_view path) {
    if (path.substr(0, kNtPrefix.size()) == kNtPrefix) path.remove_prefix(kNtPrefix.size());
    return std::u16string(path);
}

// One operation as the system's start performs it: no program runs yet, so no file is in use.
bool Apply(const PendingFileRename& op) {
    ResolvedPath source;
    // The path was already redirected when it was queued, and the start runs natively, so no WOW64
    // redirection applies here.
    if (ResolveNativeWindowsPath(WithoutNtPrefix(op.from), &source) != ERROR_SUCCESS) return false;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is deleted or renamed itself. A missing
    // source fails the operation.
    if (::lstat(source.linuxPath.c_str(), &st) != 0) return false;
    if (op.to.empty()) {
        const int rc = S_ISDIR(st.st_mode) ? ::rmdir(source.linuxPath.c_str())
                                           : ::unlink(source.linuxPath.c_str());
        if (rc != 0) return false;
        DropFileAttributes(source.linuxPath);
        return true;
    }
    ResolvedPath target;
    if (ResolveNativeWindowsPath(WithoutNtPrefix(op.to), &target) != ERROR_SUCCESS) return false;
    struct stat existing {};
    // An existing target blocks the rename unless the operation replaces it, and a directory
    // target is never replaced.
    if (::lstat(target.linuxPath.c_str(), &existing) == 0 &&
        (!op.replace || S_ISDIR(existing.st_mode))) {
        return false;
    }
    if (::rename(source.linuxPath.c_str(), target.linuxPath.c_str()) != 0) return false;
    // The stored attributes follow the file to its new path, as DropFileAttributes removes them
    // after a delete.
    MoveFileAttributes(source.linuxPath, target.linuxPath);
    return true;
}

}  // namespace

BOOL QueuePendingFileRename(std::u16string_view from, std::u16string_view to, bool replace) {
    PendingFileRename op;
    ResolvedPath resolved;
    if (const DWORD rc = ResolveWindowsPath(from, &resolved); rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return FALSE;
    }
    // The resolved path is stored rather than the caller's, so this thread's WOW64 redirection is
    // fixed in the queue.
    op.from = std::u16string(kNtPrefix) + resolved.windowsPath;
    if (!to.empty()) {
        if (const DWORD rc = ResolveWindowsPath(to, &resolved); rc != ERROR_SUCCESS) {
            SetLastError(rc);
            return FALSE;
        }
        op.to = std::u16string(kNtPrefix) + resolved.windowsPath;
        op.replace = replace;
    }
    MachineImage* image = TryCurrentMachine();
    if (!image) {
        SetLastError(ERROR_CANTOPEN);
        return FALSE;
    }
    sqlite3* db = image->Database();
    ImageTransaction tx(db, ImageTransaction::Kind::Write);
    KeyId key = 0;
    StoredValue value;
    // CreatePath makes the Session Manager key when it is missing. A failure stays in rc and
    // blocks the write below.
    LONG rc = tx.Begun()
                  ? RegistryStore::CreatePath(db, kMachineHive, kSessionManager, &key, nullptr)
                  : static_cast<LONG>(RegistryWriteError());
    std::vector<PendingFileRename> pairs;
    // A missing or unreadable value starts an empty queue.
    if (rc == ERROR_SUCCESS &&
        RegistryStore::GetValue(db, key, kValueName, &value) == ERROR_SUCCESS) {
        pairs = ParsePairs(value.data);
    }
    pairs.push_back(op);
    if (rc == ERROR_SUCCESS) {
        rc = RegistryStore::SetValue(db, key, kValueName, REG_MULTI_SZ, EncodePairs(pairs));
    }
    if (rc == ERROR_SUCCESS && tx.Commit() != SQLITE_OK) rc = RegistryWriteError();
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

int ApplyPendingFileRenames() {
    return ApplyPendingFileRenames(nullptr);
}

int ApplyPendingFileRenames(std::vector<PendingFileRename>* report) {
    std::vector<PendingFileRename> pairs;
    // -1 means the queue could not be read or removed. Otherwise the result counts failed
    // operations: 0 when all applied or nothing was queued.
    if (TakeQueue(&pairs) != ERROR_SUCCESS) return -1;
    int failed = 0;
    for (auto& op : pairs) {
        op.applied = Apply(op);
        if (!op.applied) ++failed;
    }
    // The report receives every operation taken, in queue order, each with applied set.
    if (report) *report = std::move(pairs);
    return failed;
}

}  // namespace Quarvel::Platform
