// Internet Explorer's URL cache and history of the machine (WinINet's cache services): entries
// with their type flags and local files (under the user's Temporary Internet Files), cache
// groups, the cache header's data values, and the URL history, which WinINet keeps as entries
// of type URLHISTORY_CACHE_ENTRY. Results as WinINet's: BOOL or a handle, with the last error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"
#include "platform/kernel_handle.h"

namespace Quarvel::Platform {

using GROUPID = std::int64_t;

inline constexpr DWORD NORMAL_CACHE_ENTRY = 0x00000001;
inline constexpr DWORD STICKY_CACHE_ENTRY = 0x00000004;
inline constexpr DWORD EDITED_CACHE_ENTRY = 0x00000008;
inline constexpr DWORD SPARSE_CACHE_ENTRY = 0x00010000;
inline constexpr DWORD COOKIE_CACHE_ENTRY = 0x00100000;
inline constexpr DWORD URLHISTORY_CACHE_ENTRY = 0x00200000;

inline constexpr DWORD CACHEGROUP_SEARCH_ALL = 0x0;
inline constexpr DWORD CACHEGROUP_FLAG_FLUSHURL_ONDELETE = 0x2;

// The entry record. The two texts point into the caller's buffer, behind the record.
struct INTERNET_CACHE_ENTRY_INFOW {
    DWORD dwStructSize;
    char16_t* lpszSourceUrlName;
    char16_t* lpszLocalFileName;  // null for an entry without a file
    DWORD CacheEntryType;
    DWORD dwUseCount;
    DWORD dwHitRate;
    DWORD dwSizeLow;
    DWORD dwSizeHigh;
};

// Adds or replaces an entry: its URL, the Windows path of its file (empty: none) and its type.
BOOL CommitUrlCacheEntryW(std::u16string_view url, std::u16string_view localFile, DWORD type);
// A new, empty cache group (0 and ERROR_... on failure); entries join it with
// SetUrlCacheEntryGroupW.
GROUPID CreateUrlCacheGroup(DWORD flags);
BOOL SetUrlCacheEntryGroupW(std::u16string_view url, GROUPID group);

// The walk over the entries whose type has a bit of filter. The record and its texts go into
// info (*size bytes); a record that does not fit fails with ERROR_INSUFFICIENT_BUFFER and the
// size it needs in *size, and the next call fetches the same entry. The end is
// ERROR_NO_MORE_ITEMS. Pattern and group must be null and 0 (every entry).
HANDLE FindFirstUrlCacheEntryExW(const char16_t* pattern, DWORD flags, DWORD filter, GROUPID group,
                                 INTERNET_CACHE_ENTRY_INFOW* info, DWORD* size, void* reserved,
                                 DWORD* reserved2, void* reserved3);
BOOL FindNextUrlCacheEntryExW(HANDLE find, INTERNET_CACHE_ENTRY_INFOW* info, DWORD* size,
                              void* reserved, DWORD* reserved2, void* reserved3);
// Removes the entry and its file. A file that cannot be deleted (in use) keeps the entry and
// fails with that error; an unknown URL fails with ERROR_FILE_NOT_FOUND.
BOOL DeleteUrlCacheEntryW(std::u16string_view url);

// The walk over the cache groups (ERROR_NO_MORE_ITEMS at the end).
HANDLE FindFirstUrlCacheGroup(DWORD flags, DWORD filter, void* searchCondition,
                              DWORD searchConditionSize, GROUPID* group, void* reserved);
BOOL FindNextUrlCacheGroup(HANDLE find, GROUPID* group, void* reserved);
// With CACHEGROUP_FLAG_FLUSHURL_ONDELETE the group's entries go too; otherwise they stay,
// outside any group.
BOOL DeleteUrlCacheGroup(GROUPID group, DWORD flags, void* reserved);
// Ends either walk.
BOOL FindCloseUrlCache(HANDLE find);

// The cache header's 32 data values, which Internet Explorer watches for changes.
BOOL IncrementUrlCacheHeaderData(DWORD index, DWORD* data);
BOOL GetUrlCacheHeaderData(DWORD index, DWORD* data);

// The URL history (IUrlHistoryStg2): AddUrl records a visit, ClearHistory forgets every one.
HRESULT UrlHistoryAddUrl(std::u16string_view url);
HRESULT UrlHistoryClearHistory();

// The entries as they are, for tools and tests.
struct UrlCacheEntry {
    std::u16string url;
    std::u16string localFile;
    DWORD type = 0;
    GROUPID group = 0;
};
DWORD ListUrlCacheEntries(std::vector<UrlCacheEntry>* entries);

}  // namespace Quarvel::Platform
