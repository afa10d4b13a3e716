/*
 * Emulates the WinINet URL cache and URL history inside the image database: entries keyed by URL
 * with a local file and type bits, numbered groups, and 32 header counters. Every call runs its
 * SQL through InCache, which opens a write transaction and creates the tables first, so even
 * lookups commit. Enumeration copies the matching rows into a find object derived from
 * KernelObject at the first call. Later FindNext calls walk that copy, so rows added or removed
 * meanwhile are not seen. History entries are ordinary entries whose URL starts with "Visited: "
 * and whose type has the URLHISTORY_CACHE_ENTRY bit.
 */
#include "platform/url_cache.h"

#include <cstring>
#include <optional>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "platform/file_api.h"
#include "platform/image_database.h"
#include "platform/machine_image.h"

namespace Quarvel::Platform {

namespace {

// grp 0 means no group. AUTOINCREMENT makes group ids start at 1 and never be reused after a
// delete, so 0 never names a real group.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS url_cache_entry ("
    " url TEXT PRIMARY KEY,"
    " local_file TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " grp INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS url_cache_group (id INTEGER PRIMARY KEY AUTOINCREMENT);"
    "CREATE TABLE IF NOT EXISTS url_cache_header (idx INTEGER PRIMARY KEY, value INTEGER);";

// Header counters are numbered 0 to 31; the calls reject any index from 32 up.
constexpr DWORD kHeaderDataCount = 32;

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Runs work(db) in a write transaction of the image with the tables in place; work returns a
// Win32 code.
template <typename Work>
DWORD InCache(Work&& work) {
    MachineImage* image = TryCurrentMachine();
    if (image == nullptr) return ERROR_CANTOPEN;
    sqlite3* db = image->Database();
    ImageTransaction transaction(db, ImageTransaction::Kind::Write);
    if (!transaction.Begun() || ExecSql(db, kSchema) != SQLITE_OK) return RegistryWriteError();
    const DWORD error = work(db);
    if (error != ERROR_SUCCESS) return error;
    return transaction.Commit() == SQLITE_OK ? ERROR_SUCCESS : RegistryWriteError();
}

BOOL Result(DWORD error) {
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

// where must use ?1, because the parameter is always bound. Rows come in rowid order, which is
// insertion order, since the upserts below update rows in place and keep their rowid.
DWORD SelectEntries(sqlite3* db, const char* where, std::int64_t parameter,
                    std::vector<UrlCacheEntry>* entries) {
    Statement select(db, (std::string("SELECT url, local_file, type, grp FROM url_cache_entry ") +
                          where + " ORDER BY rowid")
                             .c_str());
    select.Bind(1, parameter);
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        entries->push_back({Utf8ToUtf16(select.Text(0)), Utf8ToUtf16(select.Text(1)),
                            static_cast<DWORD>(select.Int(2)), select.Int(3)});
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : RegistryReadError();
}

// Deletes the file of an entry; a file that is gone already is no failure.
DWORD DeleteEntryFile(const std::u16string& localFile) {
    // An empty localFile, as history entries have, means there is no file to delete.
    if (localFile.empty() || DeleteFileW(localFile)) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
}

class UrlCacheEntryFind : public KernelObject {
  public:
    explicit UrlCacheEntryFind(std::vector<UrlCacheEntry> entries) : entries_(std::move(entries)) {}

    // Copies the next entry into the caller's buffer and moves on; the entry stays next when
    // the buffer is too small.
    DWORD Fetch(INTERNET_CACHE_ENTRY_INFOW* info, DWORD* size) {
        if (next_ >= entries_.size()) return ERROR_NO_MORE_ITEMS;
        const UrlCacheEntry& entry = entries_[next_];
        // The strings follow the struct in the caller's buffer as NUL-terminated UTF-16, URL
        // first. For example, URL "a.b" takes 8 bytes and file "x" takes 4, so needed is
        // sizeof(INTERNET_CACHE_ENTRY_INFOW) + 12.
        const std::size_t urlBytes = (entry.url.size() + 1) * sizeof(char16_t);
        const std::size_t fileBytes =
            entry.localFile.empty() ? 0 : (entry.localFile.size() + 1) * sizeof(char16_t);
        const std::size_t needed = sizeof(INTERNET_CACHE_ENTRY_INFOW) + urlBytes + fileBytes;
        // Both a null info and a short size report the needed size and leave next_ unchanged, so
        // the caller can retry the same entry with a larger buffer. size itself must be non-null,
        // and the callers check that.
        if (info == nullptr || *size < needed) {
            *size = static_cast<DWORD>(needed);
            return ERROR_INSUFFICIENT_BUFFER;
        }
        auto* text = reinterpret_cast<char16_t*>(info + 1);
        *info = {};
        info->dwStructSize = sizeof(INTERNET_CACHE_ENTRY_INFOW);
        info->CacheEntryType = entry.type;
        info->lpszSourceUrlName = text;
        std::memcpy(text, entry.url.c_str(), urlBytes);
        // An entry without a file keeps lpszLocalFileName null from the zeroing above.
        if (fileBytes != 0) {
            info->lpszLocalFileName = text + entry.url.size() + 1;
            std::memcpy(info->lpszLocalFileName, entry.localFile.c_str(), fileBytes);
        }
        *size = static_cast<DWORD>(needed);
        ++next_;
        return ERROR_SUCCESS;
    }

  private:
    std::vector<UrlCacheEntry> entries_;
    std::size_t next_ = 0;
};

class UrlCacheGroupFind : public KernelObject {
  public:
    explicit UrlCacheGroupFind(std::vector<GROUPID> groups) : groups_(std::move(groups)) {}

    DWORD Fetch(GROUPID* group) {
        if (next_ >= groups_.size()) return ERROR_NO_MORE_ITEMS;
        *group = groups_[next_++];
        return ERROR_SUCCESS;
    }

  private:
    std::vector<GROUPID> groups_;
    std::size_t next_ = 0;
};

// No row turns into ERROR_FILE_NOT_FOUND from the lambda, and the function then returns nullopt
// with that code in *error.
std::optional<UrlCacheEntry> FindEntry(std::u16string_view url, DWORD* error) {
    std::vector<UrlCacheEntry> found;
    *error = InCache([&](sqlite3* db) {
        Statement select(db,
                         "SELECT url, local_file, type, grp FROM url_cache_entry"
                         " WHERE url = ?1");
        select.Bind(1, Utf16ToUtf8(url));
        const int rc = select.Step();
        if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
        if (rc != SQLITE_ROW) return RegistryReadError();
        found.push_back({Utf8ToUtf16(select.Text(0)), Utf8ToUtf16(select.Text(1)),
                         static_cast<DWORD>(select.Int(2)), select.Int(3)});
        return ERROR_SUCCESS;
    });
    if (found.empty()) return std::nullopt;
    return found.front();
}

// Deleting a URL that is not present still succeeds.
DWORD DeleteEntryRow(std::u16string_view url) {
    return InCache([&](sqlite3* db) {
        Statement remove(db, "DELETE FROM url_cache_entry WHERE url = ?1");
        remove.Bind(1, Utf16ToUtf8(url));
        return remove.Step() == SQLITE_DONE ? ERROR_SUCCESS : RegistryWriteError();
    });
}

}  // namespace

// An existing URL takes the new file and type but keeps its group and rowid. The file itself is
// neither created nor checked.
BOOL CommitUrlCacheEntryW(std::u16string_view url, std::u16string_view localFile, DWORD type) {
    if (url.empty()) return Fail(ERROR_INVALID_PARAMETER);
    return Result(InCache([&](sqlite3* db) {
        Statement insert(db,
                         "INSERT INTO url_cache_entry (url, local_file, type) VALUES (?1, ?2,"
                         " ?3) ON CONFLICT(url) DO UPDATE SET local_file = ?2, type = ?3");
        insert.Bind(1, Utf16ToUtf8(url))
            .Bind(2, Utf16ToUtf8(localFile))
            .Bind(3, std::int64_t{type});
        return insert.Step() == SQLITE_DONE ? ERROR_SUCCESS : RegistryWriteError();
    }));
}

GROUPID CreateUrlCacheGroup(DWORD) {
    GROUPID group = 0;
    const DWORD error = InCache([&](sqlite3* db) {
        if (ExecSql(db, "INSERT INTO url_cache_group DEFAULT VALUES") != SQLITE_OK) {
            return RegistryWriteError();
        }
        group = sqlite3_last_insert_rowid(db);
        return ERROR_SUCCESS;
    });
    // The comma operator sets the last error through Fail and then returns 0 as the group.
    if (error != ERROR_SUCCESS) return Fail(error), 0;
    return group;
}

// The group must exist, or the call fails with ERROR_INVALID_PARAMETER; group 0 is never stored,
// so passing 0 fails the same way. A URL with no entry gives ERROR_FILE_NOT_FOUND, detected
// through sqlite3_changes.
BOOL SetUrlCacheEntryGroupW(std::u16string_view url, GROUPID group) {
    return Result(InCache([&](sqlite3* db) {
        Statement known(db, "SELECT 1 FROM url_cache_group WHERE id = ?1");
        known.Bind(1, group);
        if (known.Step() != SQLITE_ROW) return ERROR_INVALID_PARAMETER;
        Statement update(db, "UPDATE url_cache_entry SET grp = ?2 WHERE url = ?1");
        update.Bind(1, Utf16ToUtf8(url)).Bind(2, group);
        if (update.Step() != SQLITE_DONE) return RegistryWriteError();
        return sqlite3_changes(db) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
    }));
}

HANDLE FindFirstUrlCacheEntryExW(const char16_t* pattern, DWORD, DWORD filter, GROUPID group,
                                 INTERNET_CACHE_ENTRY_INFOW* info, DWORD* size, void*, DWORD*,
                                 void*) {
    // Only an empty pattern and group 0 are accepted. filter is a mask ANDed with each entry's
    // type: URLHISTORY_CACHE_ENTRY alone lists only history entries.
    if (size == nullptr || (pattern != nullptr && *pattern != u'\0') || group != 0) {
        return Fail(ERROR_INVALID_PARAMETER), nullptr;
    }
    std::vector<UrlCacheEntry> entries;
    const DWORD error = InCache(
        [&](sqlite3* db) { return SelectEntries(db, "WHERE (type & ?1) != 0", filter, &entries); });
    if (error != ERROR_SUCCESS) return Fail(error), nullptr;
    auto find = std::make_unique<UrlCacheEntryFind>(std::move(entries));
    // When the first Fetch fails, the copied list is freed and no handle is returned. An empty
    // result gives ERROR_NO_MORE_ITEMS; a short buffer means calling FindFirst again.
    if (const DWORD fetched = find->Fetch(info, size); fetched != ERROR_SUCCESS) {
        return Fail(fetched), nullptr;
    }
    return find.release();
}

BOOL FindNextUrlCacheEntryExW(HANDLE find, INTERNET_CACHE_ENTRY_INFOW* info, DWORD* size, void*,
                              DWORD*, void*) {
    // dynamic_cast rejects null handles and handles of any other kind, including group finds.
    auto* walk = dynamic_cast<UrlCacheEntryFind*>(find);
    if (walk == nullptr || size == nullptr) return Fail(ERROR_INVALID_HANDLE);
    return Result(walk->Fetch(info, size));
}

// Runs in three separate steps: lookup, file delete, row delete. A file that cannot be deleted,
// for example one in use, keeps its row in the cache.
BOOL DeleteUrlCacheEntryW(std::u16string_view url) {
    DWORD error = ERROR_SUCCESS;
    const std::optional<UrlCacheEntry> entry = FindEntry(url, &error);
    if (!entry) return Fail(error);
    if (const DWORD fileError = DeleteEntryFile(entry->localFile); fileError != ERROR_SUCCESS) {
        return Fail(fileError);
    }
    return Result(DeleteEntryRow(url));
}

HANDLE FindFirstUrlCacheGroup(DWORD, DWORD, void*, DWORD, GROUPID* group, void*) {
    if (group == nullptr) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    std::vector<GROUPID> groups;
    const DWORD error = InCache([&](sqlite3* db) {
        Statement select(db, "SELECT id FROM url_cache_group ORDER BY id");
        int rc;
        while ((rc = select.Step()) == SQLITE_ROW) groups.push_back(select.Int(0));
        return rc == SQLITE_DONE ? ERROR_SUCCESS : RegistryReadError();
    });
    if (error != ERROR_SUCCESS) return Fail(error), nullptr;
    auto find = std::make_unique<UrlCacheGroupFind>(std::move(groups));
    if (const DWORD fetched = find->Fetch(group); fetched != ERROR_SUCCESS) {
        return Fail(fetched), nullptr;
    }
    return find.release();
}

BOOL FindNextUrlCacheGroup(HANDLE find, GROUPID* group, void*) {
    auto* walk = dynamic_cast<UrlCacheGroupFind*>(find);
    if (walk == nullptr || group == nullptr) return Fail(ERROR_INVALID_HANDLE);
    return Result(walk->Fetch(group));
}

// The first transaction checks that the group exists and copies its members. Without the flush
// flag the members stay in the cache with grp reset to 0.
BOOL DeleteUrlCacheGroup(GROUPID group, DWORD flags, void*) {
    std::vector<UrlCacheEntry> members;
    DWORD error = InCache([&](sqlite3* db) {
        Statement known(db, "SELECT 1 FROM url_cache_group WHERE id = ?1");
        known.Bind(1, group);
        if (known.Step() != SQLITE_ROW) return ERROR_FILE_NOT_FOUND;
        return SelectEntries(db, "WHERE grp = ?1", group, &members);
    });
    if (error != ERROR_SUCCESS) return Fail(error);
    const bool flush = (flags & CACHEGROUP_FLAG_FLUSHURL_ONDELETE) != 0;
    if (flush) {
        // An entry whose file is in use stays in the cache, as DeleteUrlCacheEntryW leaves it.
        for (const UrlCacheEntry& member : members) {
            // Each member's file and row are deleted in their own transactions. A failed row
            // delete is ignored, and the group is still removed.
            if (DeleteEntryFile(member.localFile) == ERROR_SUCCESS) DeleteEntryRow(member.url);
        }
    }
    error = InCache([&](sqlite3* db) {
        Statement release(db, "UPDATE url_cache_entry SET grp = 0 WHERE grp = ?1");
        release.Bind(1, group);
        Statement remove(db, "DELETE FROM url_cache_group WHERE id = ?1");
        remove.Bind(1, group);
        // && short-circuits, so the group row is only deleted after its members have been
        // released.
        return release.Step() == SQLITE_DONE && remove.Step() == SQLITE_DONE ? ERROR_SUCCESS
                                                                             : RegistryWriteError();
    });
    return Result(error);
}

// Only the two find types are accepted, so deleting any other KernelObject through this call is
// refused.
BOOL FindCloseUrlCache(HANDLE find) {
    if (dynamic_cast<UrlCacheEntryFind*>(find) == nullptr &&
        dynamic_cast<UrlCacheGroupFind*>(find) == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    delete find;
    return TRUE;
}

// A missing counter starts at 1. The mask wraps at 2^32, so a counter at 4294967295 becomes 0. The
// second Step finishes the RETURNING statement.
BOOL IncrementUrlCacheHeaderData(DWORD index, DWORD* data) {
    if (index >= kHeaderDataCount || data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return Result(InCache([&](sqlite3* db) {
        Statement bump(db,
                       "INSERT INTO url_cache_header (idx, value) VALUES (?1, 1)"
                       " ON CONFLICT(idx) DO UPDATE SET value = (value + 1) & 4294967295"
                       " RETURNING value");
        bump.Bind(1, std::int64_t{index});
        if (bump.Step() != SQLITE_ROW) return RegistryWriteError();
        *data = static_cast<DWORD>(bump.Int(0));
        return bump.Step() == SQLITE_DONE ? ERROR_SUCCESS : RegistryWriteError();
    }));
}

// A counter that was never incremented reads as 0.
BOOL GetUrlCacheHeaderData(DWORD index, DWORD* data) {
    if (index >= kHeaderDataCount || data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return Result(InCache([&](sqlite3* db) {
        Statement select(db, "SELECT value FROM url_cache_header WHERE idx = ?1");
        select.Bind(1, std::int64_t{index});
        const int rc = select.Step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return RegistryReadError();
        *data = rc == SQLITE_ROW ? static_cast<DWORD>(select.Int(0)) : 0;
        return ERROR_SUCCESS;
    }));
}

// The key is "Visited: " followed by the URL. An existing entry under that key keeps its file and
// only has its type replaced.
HRESULT UrlHistoryAddUrl(std::u16string_view url) {
    const DWORD error = InCache([&](sqlite3* db) {
        Statement insert(db,
                         "INSERT INTO url_cache_entry (url, local_file, type) VALUES (?1, '',"
                         " ?2) ON CONFLICT(url) DO UPDATE SET type = ?2");
        insert.Bind(1, "Visited: " + Utf16ToUtf8(url))
            .Bind(2, std::int64_t{URLHISTORY_CACHE_ENTRY});
        return insert.Step() == SQLITE_DONE ? ERROR_SUCCESS : RegistryWriteError();
    });
    return HResultFromWin32(error);
}

// Removes every entry whose type has the history bit, whatever its URL looks like.
HRESULT UrlHistoryClearHistory() {
    const DWORD error = InCache([&](sqlite3* db) {
        Statement remove(db, "DELETE FROM url_cache_entry WHERE (type & ?1) != 0");
        remove.Bind(1, std::int64_t{URLHISTORY_CACHE_ENTRY});
        return remove.Step() == SQLITE_DONE ? ERROR_SUCCESS : RegistryWriteError();
    });
    return HResultFromWin32(error);
}

DWORD ListUrlCacheEntries(std::vector<UrlCacheEntry>* entries) {
    entries->clear();
    // "?1 = ?1" holds for any bound value, so this lists every entry while still giving
    // SelectEntries a parameter to bind. After a read failure, entries may still hold the rows
    // read before it.
    return InCache([&](sqlite3* db) { return SelectEntries(db, "WHERE ?1 = ?1", 0, entries); });
}

}  // namespace Quarvel::Platform
