// Internet Explorer's compatibility-view list: a 24-byte header (entry count at offset 8, size
// counter at 12, second entry counter at 20) followed by entries of a 16-byte head, a 16-bit
// length L and L UTF-16 characters. The whole value is read, whatever its size, so that a
// long list the user built is appended to and never replaced.
#include "system/compatibility_list.h"

#include <vector>

#include "common/text_convert.h"
#include "system/registry_key.h"

namespace Quarvel::Browser::IE {

using namespace Platform;

namespace {

constexpr char16_t kListKey[] =
    u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation\\ClearableListData";
constexpr char16_t kListValue[] = u"UserFilter";
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kEntryHeadSize = 16;

DWORD GetDword(const std::vector<BYTE>& data, std::size_t at) {
    return static_cast<DWORD>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                              static_cast<DWORD>(data[at + 3]) << 24);
}

void PutDword(std::vector<BYTE>* data, std::size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) (*data)[at + i] = static_cast<BYTE>(value >> (8 * i));
}

void AppendDword(std::vector<BYTE>* data, DWORD value) {
    data->resize(data->size() + 4);
    PutDword(data, data->size() - 4, value);
}

void AppendWord(std::vector<BYTE>* data, WORD value) {
    data->push_back(static_cast<BYTE>(value));
    data->push_back(static_cast<BYTE>(value >> 8));
}

// The whole REG_BINARY value of an open key, its size asked first.
LONG ReadWholeBinary(const System::RegistryKey& key, std::vector<BYTE>* data) {
    for (;;) {
        DWORD length = static_cast<DWORD>(data->size());
        const LONG rc = key.ReadBinary(kListValue, data->empty() ? nullptr : data->data(), &length);
        if (rc == static_cast<LONG>(ERROR_MORE_DATA)) {
            data->resize(length);
            continue;
        }
        if (rc == ERROR_SUCCESS) data->resize(length);
        return rc;
    }
}

// Walks the entries the header counts, never past the data; stops when visit returns true.
// Returns the offset where the walk ended, or 0 when an entry ran past the data.
template <typename Visit>
std::size_t WalkEntries(const std::vector<BYTE>& data, Visit visit) {
    if (data.size() < kHeaderSize) return 0;
    const DWORD count = GetDword(data, 8);
    std::size_t at = kHeaderSize;
    for (DWORD i = 0; i < count; ++i) {
        if (data.size() - at < kEntryHeadSize + 2) return 0;
        at += kEntryHeadSize;
        const std::size_t length = data[at] | data[at + 1] << 8;
        at += 2;
        if ((data.size() - at) / 2 < length) return 0;
        std::u16string text(length, u'\0');
        for (std::size_t c = 0; c < length; ++c) {
            text[c] = static_cast<char16_t>(data[at + 2 * c] | data[at + 2 * c + 1] << 8);
        }
        at += 2 * length;
        if (visit(text)) return at;
    }
    return at;
}

// An entry matches when the domain begins with its text, ignoring case.
bool EntryMatches(std::u16string_view domain, std::u16string_view entry) {
    return domain.size() >= entry.size() && EqualsNoCase(domain.substr(0, entry.size()), entry);
}

std::vector<BYTE> NewList() {
    std::vector<BYTE> data;
    for (DWORD value : {0x1F41u, 0xBAAD0853u, 0u, 12u, 1u, 0u}) AppendDword(&data, value);
    return data;
}

}  // namespace

bool IsInCompatibilityList(std::u16string_view domain) {
    std::vector<BYTE> data;
    if (SHRegGetUSValueW(kListKey, kListValue, REG_BINARY, &data) != ERROR_SUCCESS) return false;
    bool found = false;
    WalkEntries(data, [&](std::u16string_view entry) {
        found = EntryMatches(domain, entry);
        return found;
    });
    return found;
}

bool AddToCompatibilityList(std::u16string_view domain) {
    if (IsInCompatibilityList(domain)) return true;
    // An entry's length field has 16 bits.
    if (domain.size() > 0xFFFF) return false;
    System::RegistryKey key;
    LONG rc = key.OpenKey(HKEY_CURRENT_USER, kListKey, kReadWrite);
    if (rc == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
        rc = key.CreateKey(HKEY_CURRENT_USER, kListKey, kReadWrite);
    }
    if (rc != ERROR_SUCCESS) return false;

    // Only a list whose counted entries end exactly at its end can take one more.
    std::vector<BYTE> data;
    if (ReadWholeBinary(key, &data) != ERROR_SUCCESS ||
        WalkEntries(data, [](std::u16string_view) { return false; }) != data.size()) {
        data = NewList();
    }
    const auto length = static_cast<DWORD>(domain.size());
    PutDword(&data, 8, GetDword(data, 8) + 1);
    PutDword(&data, 20, GetDword(data, 20) + 1);
    PutDword(&data, 12, GetDword(data, 12) + 2 * length + 18);
    for (DWORD value : {12u, 0u, 0x01CE1A48u, 1u}) AppendDword(&data, value);
    AppendWord(&data, static_cast<WORD>(length));
    for (char16_t c : domain) AppendWord(&data, static_cast<WORD>(c));
    return key.WriteBinary(kListValue, data.data(), static_cast<DWORD>(data.size())) ==
           ERROR_SUCCESS;
}

}  // namespace Quarvel::Browser::IE
