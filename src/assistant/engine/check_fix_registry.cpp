/*
 * Checks and writes the "registry" kind. Each entry's text names a root and a key path; its
 * attributes give the value's name, type, expected value and an optional mask. BeginCheck and
 * BeginFix first judge and remove the per-user lock on the registry editing tools. Check then
 * compares one value per entry, and Fix writes only what differs, keeping bits outside the mask.
 * The typed reads return the read's code, so Fix can tell a missing value, which it creates, from
 * other errors, which fail the entry.
 */
#include "assistant/engine/check_fix_registry.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "assistant/engine/wow64_view_guard.h"
#include "assistant/hex_codec.h"
#include "common/text_convert.h"
#include "system/registry_key.h"

namespace Quarvel::Assistant {

namespace {

using namespace Platform;
using System::RegistryKey;

constexpr char16_t kPolicyKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr char16_t kPolicyValue[] = u"Disableregistrytools";
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;
constexpr DWORD kStringChars = 512;
constexpr DWORD kBinaryBytes = 4096;

// C's atoi: blanks, an optional sign, digits; what follows is ignored; out of range saturates.
std::int32_t Atoi(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping once the value passes INT_MAX + 1 keeps long digit runs from overflowing and
        // still leaves room for INT_MIN. For example, "-2147483648" gives INT_MIN, while
        // "99999999999" stops early and saturates to INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(value);
}

// Matches HKLM and HKCR by short or full name in any letter case; every other prefix, HKCU
// included, selects HKEY_CURRENT_USER.
HKEY RootOf(std::string_view name) {
    const std::string upper = [&] {
        std::string text(name);
        for (char& c : text) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return text;
    }();
    if (upper == "HKLM" || upper == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (upper == "HKCR" || upper == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    return HKEY_CURRENT_USER;
}

// Opens (and with create, creates) the key of an entry.
bool OpenEntryKey(const Model::ConfigEntry& entry, bool create, RegistryKey* key) {
    const std::size_t slash = entry.text.find('\\');
    // Text without a backslash, such as a bare root, names no key.
    if (slash == std::string::npos) return false;
    const HKEY root = RootOf(std::string_view(entry.text).substr(0, slash));
    const std::u16string path = Utf8ToUtf16(std::string_view(entry.text).substr(slash + 1));
    const Wow64ViewGuard guard(entry);
    // Keys are opened for reading and writing even by Check, so a key the user can only read fails
    // the check.
    const REGSAM access = kReadWrite | guard.ViewFlags();
    if (key->OpenKey(root, path, access) == ERROR_SUCCESS) return true;
    return create && key->CreateKey(root, path, access) == ERROR_SUCCESS;
}

// Holds a reference to the entry, so it must not outlive the entry; the value and mask are parsed
// again on each call.
struct Expected {
    std::string type;
    std::u16string name;
    const Model::ConfigEntry& entry;

    explicit Expected(const Model::ConfigEntry& e)
        : type(e.attributes.Get("type")), name(Utf8ToUtf16(e.attributes.Get("name"))), entry(e) {}

    DWORD Mask() const {
        const std::string& mask = entry.attributes.Get("mask");
        // Without a mask, every bit is compared. The mask is parsed as decimal: "255" keeps the
        // low byte, "-1" wraps to all bits, and "0xFF" parses as 0, so any value matches.
        return mask.empty() ? 0xFFFFFFFFu : static_cast<DWORD>(Atoi(mask));
    }
    DWORD Dword() const { return static_cast<DWORD>(Atoi(entry.attributes.Get("value"))); }
    std::u16string Text() const { return Utf8ToUtf16(entry.attributes.Get("value")); }
    std::string Bytes() const { return HexDecode(entry.attributes.Get("value")); }
};

bool DwordMatches(const Expected& expected, DWORD actual) {
    const DWORD mask = expected.Mask();
    // Example: mask "255", value "1" and a stored 0x0301 compare 0x01 with 0x01, so they match.
    return (actual & mask) == (expected.Dword() & mask);
}

// Reads the value the entry names: the read's result, and whether it matches.
LONG ReadDword(const RegistryKey& key, const Expected& expected, DWORD* actual, bool* matches) {
    const LONG rc = key.ReadDword(expected.name, actual);
    *matches = rc == ERROR_SUCCESS && DwordMatches(expected, *actual);
    return rc;
}

LONG ReadText(const RegistryKey& key, const Expected& expected, bool* matches) {
    std::u16string actual;
    const LONG rc = key.ReadString(expected.name, &actual, kStringChars);
    *matches = rc == ERROR_SUCCESS && actual == expected.Text();
    return rc;
}

LONG ReadBytes(const RegistryKey& key, const Expected& expected, bool* matches) {
    std::vector<BYTE> actual(kBinaryBytes);
    DWORD length = kBinaryBytes;
    const LONG rc = key.ReadBinary(expected.name, actual.data(), &length);
    // The stored bytes match when they equal the first length bytes of the expected value.
    const std::string bytes = expected.Bytes();
    *matches = rc == ERROR_SUCCESS && length <= bytes.size() &&
               std::equal(actual.begin(), actual.begin() + length,
                          reinterpret_cast<const BYTE*>(bytes.data()));
    return rc;
}

// Either the value or the key path is missing; these are the cases Fix may create.
bool IsAbsent(LONG rc) {
    return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND;
}

CheckStatus FromWrite(LONG rc) {
    return rc == ERROR_SUCCESS ? CheckStatus::Ok : CheckStatus::Failed;
}

// Opens the policy key and reads the lock: true when the editing tools are locked.
bool RegistryToolsLocked(RegistryKey* key) {
    DWORD locked = 0;
    // The key is opened with write access and left open in key, so BeginFix can delete the value
    // through it. A key that cannot be opened counts as unlocked.
    return key->OpenKey(HKEY_CURRENT_USER, kPolicyKey, kReadWrite) == ERROR_SUCCESS &&
           key->ReadDword(kPolicyValue, &locked) == ERROR_SUCCESS && locked != 0;
}

}  // namespace

CheckStatus CheckFixRegistry::BeginCheck() {
    RegistryKey key;
    return RegistryToolsLocked(&key) ? CheckStatus::Failed : CheckStatus::Ok;
}

CheckStatus CheckFixRegistry::BeginFix() {
    RegistryKey key;
    // The lock is removed by deleting the value, not by zeroing it.
    if (!RegistryToolsLocked(&key)) return CheckStatus::Ok;
    return FromWrite(key.DeleteValue(kPolicyValue));
}

CheckStatus CheckFixRegistry::Check(Model::ConfigEntry& entry) {
    RegistryKey key;
    if (!OpenEntryKey(entry, false, &key)) return CheckStatus::Failed;
    const Expected expected(entry);
    bool matches = false;
    if (expected.type == "reg_dword") {
        DWORD actual = 0;
        ReadDword(key, expected, &actual, &matches);
    } else if (expected.type == "reg_sz") {
        ReadText(key, expected, &matches);
    } else if (expected.type == "reg_binary") {
        ReadBytes(key, expected, &matches);
    } else {
        // An unknown or empty type only asks that the value exist, whatever its data.
        std::vector<BYTE> data(kBinaryBytes);
        DWORD type = 0, length = kBinaryBytes;
        matches = key.ReadRaw(expected.name, &type, data.data(), &length) == ERROR_SUCCESS;
    }
    return matches ? CheckStatus::Ok : CheckStatus::Failed;
}

CheckStatus CheckFixRegistry::Fix(Model::ConfigEntry& entry) {
    RegistryKey key;
    if (!OpenEntryKey(entry, true, &key)) return CheckStatus::Failed;
    const Expected expected(entry);
    bool matches = false;
    if (expected.type == "reg_dword") {
        DWORD actual = 0;
        const LONG rc = ReadDword(key, expected, &actual, &matches);
        if (rc == ERROR_SUCCESS) {
            if (matches) return CheckStatus::Ok;
            const DWORD mask = expected.Mask();
            // Only the masked bits take the expected value, and the rest keep the stored ones. For
            // example, with mask 255, value 1 and a stored 0x0302, the value written is 0x0301.
            return FromWrite(
                key.WriteDword(expected.name, (expected.Dword() & mask) | (actual & ~mask)));
        }
        // A missing value is written in full, ignoring the mask; any other read error fails.
        return IsAbsent(rc) ? FromWrite(key.WriteDword(expected.name, expected.Dword()))
                            : CheckStatus::Failed;
    }
    if (expected.type == "reg_sz") {
        const LONG rc = ReadText(key, expected, &matches);
        if (rc == ERROR_SUCCESS && matches) return CheckStatus::Ok;
        if (rc != ERROR_SUCCESS && !IsAbsent(rc)) return CheckStatus::Failed;
        // A string that is missing or does not match is replaced whole as REG_SZ.
        return FromWrite(key.WriteString(expected.name, expected.Text().c_str(), REG_SZ));
    }
    if (expected.type == "reg_binary") {
        const LONG rc = ReadBytes(key, expected, &matches);
        if (rc == ERROR_SUCCESS && matches) return CheckStatus::Ok;
        if (rc != ERROR_SUCCESS && !IsAbsent(rc)) return CheckStatus::Failed;
        const std::string bytes = expected.Bytes();
        return FromWrite(key.WriteBinary(expected.name, reinterpret_cast<const BYTE*>(bytes.data()),
                                         static_cast<DWORD>(bytes.size())));
    }
    // Types other than the three have no write and fail.
    return CheckStatus::Failed;
}

}  // namespace Quarvel::Assistant
