// ReadFileToString and WriteStringToFile.
#include <algorithm>
#include <new>
#include <random>
#include <stdexcept>

#include "common/last_error.h"
#include "network/file_helpers.h"
#include "platform/file_api.h"

namespace Quarvel::Network {

namespace {

using namespace Platform;

// One ReadFile or WriteFile moves at most this much, so that files of 4 GiB and more are
// handled in slices of a DWORD count.
constexpr std::uint64_t kSlice = 1u << 30;

std::u16string TemporarySibling(std::u16string_view path) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::random_device random;
    // Two 32-bit draws make the 64 bits that become 16 hex digits, lowest digit first, giving a
    // name like "a.txt.<16 digits>.tmp" in the target's own folder.
    std::uint64_t value = (std::uint64_t{random()} << 32) | random();
    std::u16string name(path);
    name += u'.';
    for (int i = 0; i < 16; ++i, value >>= 4) name += kHex[value & 0xF];
    name += u".tmp";
    return name;
}

}  // namespace

HRESULT ReadFileToString(std::u16string_view path, std::string& bytes, DWORD attributes) {
    UniqueHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, attributes));
    if (!file.Valid()) return HResultFromWin32(GetLastError());
    std::int64_t size = 0;
    if (!GetFileSizeEx(file.Get(), &size)) return HResultFromWin32(GetLastError());

    std::string content;
    try {
        // A size too large for memory or for size_t fails as E_OUTOFMEMORY before anything is
        // read.
        content.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    }
    // An empty file skips the loop and yields an empty string with S_OK.
    for (std::uint64_t done = 0; done < content.size();) {
        const auto want =
            static_cast<DWORD>(std::min<std::uint64_t>(kSlice, content.size() - done));
        DWORD got = 0;
        if (!ReadFile(file.Get(), content.data() + done, want, &got)) {
            return HResultFromWin32(GetLastError());
        }
        // Zero bytes before the expected size means the file shrank after its size was read.
        if (got == 0) return HResultFromWin32(ERROR_HANDLE_EOF);
        done += got;
    }
    // The output is replaced only on success, so it is untouched by any failure above.
    bytes = std::move(content);
    return S_OK;
}

HRESULT WriteStringToFile(std::u16string_view path, std::string_view bytes, DWORD attributes) {
    // The bytes go to a new file beside the target, which then replaces the target in one
    // rename: a program that dies meanwhile leaves the old content whole.
    const std::u16string temporary = TemporarySibling(path);
    UniqueHandle file(
        CreateFileW(temporary, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, attributes));
    if (!file.Valid()) return HResultFromWin32(GetLastError());

    DWORD error = ERROR_SUCCESS;
    for (std::uint64_t done = 0; done < bytes.size() && error == ERROR_SUCCESS;) {
        const auto want = static_cast<DWORD>(std::min<std::uint64_t>(kSlice, bytes.size() - done));
        DWORD written = 0;
        if (!WriteFile(file.Get(), bytes.data() + done, want, &written)) {
            error = GetLastError();
        } else if (written == 0) {
            error = ERROR_WRITE_FAULT;
        }
        done += written;
    }
    // The bytes reach the disk before the rename makes them the target's content.
    if (error == ERROR_SUCCESS && !FlushFileBuffers(file.Get())) error = GetLastError();
    // The temporary is closed before it is renamed or deleted below.
    file.Reset();
    if (error == ERROR_SUCCESS &&
        !MoveFileExW(temporary, std::u16string_view(path), MOVEFILE_REPLACE_EXISTING)) {
        error = GetLastError();
    }
    if (error != ERROR_SUCCESS) {
        // Any failure deletes the temporary and leaves the target as it was.
        DeleteFileW(temporary);
        return HResultFromWin32(error);
    }
    return S_OK;
}

}  // namespace Quarvel::Network
