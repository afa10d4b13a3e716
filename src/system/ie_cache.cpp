/*
 * Clears Internet Explorer's history, cache and cookies through the URL cache calls, according to
 * the bits passed to ClearIeCache. Cache or cookie clearing first deletes every cache group,
 * flushing its URLs. It then walks the entries of the chosen types and deletes each one as it is
 * visited. The walk reuses one EntryBuffer, which grows when the cache reports that an entry did
 * not fit.
 */
#include <cstdint>
#include <vector>

#include "common/last_error.h"
#include "platform/url_cache.h"
#include "system/network_diagnostics.h"

namespace Quarvel::System::Network {

namespace {

using namespace Platform;

constexpr DWORD kClearHistory = 1;
constexpr DWORD kClearCache = 2;
constexpr DWORD kClearCookies = 4;
constexpr DWORD kInitialEntryBytes = 2048;

// The entry buffer of the cache walk: a record followed by its texts, aligned for the record.
class EntryBuffer {
  public:
    EntryBuffer() { Resize(kInitialEntryBytes); }

    void Resize(DWORD bytes) {
        // Storage is rounded up to whole 64-bit words so the record at the front is aligned;
        // example: 2050 bytes gives 257 words. The size field is set again after every resize
        // because assign zeroes the storage.
        words_.assign((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
        bytes_ = bytes;
        Info()->dwStructSize = sizeof(INTERNET_CACHE_ENTRY_INFOW);
    }
    INTERNET_CACHE_ENTRY_INFOW* Info() {
        return reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(words_.data());
    }
    DWORD Bytes() const { return bytes_; }

  private:
    std::vector<std::uint64_t> words_;
    DWORD bytes_ = 0;
};

void DeleteCacheGroups() {
    GROUPID group = 0;
    const HANDLE find =
        FindFirstUrlCacheGroup(0, CACHEGROUP_SEARCH_ALL, nullptr, 0, &group, nullptr);
    if (!find) return;
    do {
        DeleteUrlCacheGroup(group, CACHEGROUP_FLAG_FLUSHURL_ONDELETE, nullptr);
    } while (FindNextUrlCacheGroup(find, &group, nullptr));
    FindCloseUrlCache(find);
}

void DeleteCacheEntries(DWORD filter) {
    EntryBuffer buffer;
    DWORD size = buffer.Bytes();
    HANDLE find = FindFirstUrlCacheEntryExW(nullptr, 0, filter, 0, buffer.Info(), &size, nullptr,
                                            nullptr, nullptr);
    // A first entry larger than the buffer is retried once with the size the call reported. Any
    // other failure, such as an empty cache, ends the walk.
    if (!find && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        buffer.Resize(size);
        find = FindFirstUrlCacheEntryExW(nullptr, 0, filter, 0, buffer.Info(), &size, nullptr,
                                         nullptr, nullptr);
    }
    if (!find) return;
    bool entry = true;
    while (entry) {
        // A deletion that fails leaves the entry; the walk goes on.
        DeleteUrlCacheEntryW(buffer.Info()->lpszSourceUrlName);
        size = buffer.Bytes();
        entry = FindNextUrlCacheEntryExW(find, buffer.Info(), &size, nullptr, nullptr, nullptr);
        // Each entry may need its own retry with a larger buffer. The buffer never shrinks, so
        // later entries reuse the larger size.
        if (!entry && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            buffer.Resize(size);
            entry = FindNextUrlCacheEntryExW(find, buffer.Info(), &size, nullptr, nullptr, nullptr);
        }
    }
    FindCloseUrlCache(find);
}

}  // namespace

DWORD ClearIeCache(DWORD bits) {
    if (bits & kClearHistory) UrlHistoryClearHistory();
    if (bits & (kClearCache | kClearCookies)) {
        DeleteCacheGroups();
        // Sparse, edited and sticky entries go whenever either cache or cookies is cleared. Normal
        // and cookie entries go only for their own bit.
        DWORD filter = SPARSE_CACHE_ENTRY | EDITED_CACHE_ENTRY | STICKY_CACHE_ENTRY;
        if (bits & kClearCache) filter |= NORMAL_CACHE_ENTRY;
        if (bits & kClearCookies) filter |= COOKIE_CACHE_ENTRY;
        DeleteCacheEntries(filter);
    }
    // The result is 0 whatever happened; failed deletions are not reported.
    return 0;
}

}  // namespace Quarvel::System::Network
