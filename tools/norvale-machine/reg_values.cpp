/*
 * Maps registry type numbers to and from their reg.exe names through one table, and converts value
 * data between stored bytes and the text reg query prints and reg add accepts. FormatData and
 * ParseData switch on the same groups of types. Strings go through UTF-16, DWORD and QWORD through
 * numbers, and REG_MULTI_SZ through a list of strings. Every other type, including unknown
 * numbers, goes through pairs of hex digits. Numeric text is checked against a maximum for each
 * type, so values that are too large are refused.
 */
#include "reg_values.h"

#include <cstdio>
#include <vector>

#include "common/text_convert.h"

namespace Quarvel::MachineTool {

using Platform::RegistryBytes;

namespace {

struct TypeEntry {
    DWORD type;
    const char* name;
};

// TypeName and ParseTypeName both scan this table in order, so a type listed twice would resolve
// to its first entry.
constexpr TypeEntry kTypes[] = {
    {Platform::REG_NONE, "REG_NONE"},
    {Platform::REG_SZ, "REG_SZ"},
    {Platform::REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {Platform::REG_BINARY, "REG_BINARY"},
    {Platform::REG_DWORD, "REG_DWORD"},
    {Platform::REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {Platform::REG_LINK, "REG_LINK"},
    {Platform::REG_MULTI_SZ, "REG_MULTI_SZ"},
    {Platform::REG_QWORD, "REG_QWORD"},
};

// Lowercase hex with no padding, e.g. 255 gives "0xff". The buffer holds the widest 64-bit result
// (18 characters) plus the terminator.
std::string Hex(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

// Accepts decimal digits, or hex digits after 0x/0X, with no sign or spaces. It returns nothing on
// empty text, a stray character or a value above max. A bare "0x" is not taken as a prefix because
// the size must exceed 2, so it fails on the 'x'.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
    if (text.empty()) return std::nullopt;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // Tests value*base+digit <= max before multiplying, so nothing wraps. With max 0xFF and
        // base 16, value 15 and digit 15 pass (15 <= 240/16), giving 255; value 16 would fail.
        if (value > (max - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
            return std::nullopt;
        }
        value = value * base + digit;
    }
    return value;
}

}  // namespace

// "REG_UNKNOWN" is not in the table, so ParseTypeName does not accept it back.
std::string TypeName(DWORD type) {
    for (const auto& entry : kTypes) {
        if (entry.type == type) return entry.name;
    }
    return "REG_UNKNOWN";
}

std::optional<DWORD> ParseTypeName(std::string_view name) {
    for (const auto& entry : kTypes) {
        if (EqualsNoCase(name, entry.name)) return entry.type;
    }
    return std::nullopt;
}

// REG_NONE, REG_BINARY, REG_LINK, REG_DWORD_BIG_ENDIAN and unknown numbers fall to the default
// case. They print as raw byte pairs, so a big-endian DWORD shows its bytes rather than a number.
std::string FormatData(DWORD type, const RegistryBytes& data) {
    switch (type) {
        case Platform::REG_SZ:
        case Platform::REG_EXPAND_SZ:
            return Utf16ToUtf8(Platform::DecodeRegString(data));
        case Platform::REG_DWORD:
        case Platform::REG_QWORD:
            return Hex(Platform::DecodeRegInteger(data));
        case Platform::REG_MULTI_SZ: {
            std::string out;
            for (const auto& s : Platform::DecodeRegMultiString(data)) {
                // Strings are joined by the two characters backslash and zero, not a NUL, and only
                // between strings, so an empty list gives empty text.
                if (!out.empty()) out += "\\0";
                out += Utf16ToUtf8(s);
            }
            return out;
        }
        default: {
            std::string out;
            char digits[3];
            for (auto byte : data) {
                // Two uppercase digits per byte, e.g. bytes 0x0A 0xFF give "0AFF". The three-char
                // buffer holds exactly two digits and the terminator.
                std::snprintf(digits, sizeof digits, "%02X", byte);
                out += digits;
            }
            return out;
        }
    }
}

// Each case mirrors the one in FormatData, so the text FormatData prints for these types parses
// back to the same data.
std::optional<RegistryBytes> ParseData(DWORD type, std::string_view text,
                                       std::string_view separator) {
    switch (type) {
        case Platform::REG_SZ:
        case Platform::REG_EXPAND_SZ:
            return Platform::EncodeRegString(Utf8ToUtf16(text));
        case Platform::REG_DWORD: {
            // Empty text stores zero. The 0xFFFFFFFF limit refuses larger numbers before the
            // narrowing cast.
            const auto value = ParseNumber(text.empty() ? "0" : text, 0xFFFFFFFFull);
            if (!value) return std::nullopt;
            return Platform::EncodeRegDword(static_cast<DWORD>(*value));
        }
        case Platform::REG_QWORD: {
            const auto value = ParseNumber(text.empty() ? "0" : text, ~0ull);
            if (!value) return std::nullopt;
            return Platform::EncodeRegQword(*value);
        }
        case Platform::REG_MULTI_SZ: {
            std::vector<std::u16string> strings;
            // Without a separator, the same backslash-zero text that FormatData prints splits the
            // list.
            const std::string sep = separator.empty() ? "\\0" : std::string(separator);
            std::size_t start = 0;
            // Empty text yields an empty list. For "a\0b\0", pieces "a" and "b" are taken, then
            // the search from the end gives an empty final piece. That piece is dropped, so a
            // trailing separator is accepted.
            while (!text.empty() && start <= text.size()) {
                auto end = text.find(sep, start);
                if (end == std::string_view::npos) end = text.size();
                const auto piece = text.substr(start, end - start);
                // An empty piece before the end, as in a leading or doubled separator, is refused.
                // REG_MULTI_SZ cannot hold an empty string, since an empty string marks its end.
                if (piece.empty() && end != text.size()) return std::nullopt;
                if (!piece.empty()) strings.push_back(Utf8ToUtf16(piece));
                start = end + sep.size();
            }
            return Platform::EncodeRegMultiString(strings);
        }
        default: {
            // Other types need an even count of hex digits. Each pair is parsed as one byte
            // through the 0x prefix, e.g. "0AFF" gives 0x0A 0xFF. Any stray character fails the
            // whole text, and empty text gives zero bytes.
            if (text.size() % 2 != 0) return std::nullopt;
            RegistryBytes bytes;
            for (std::size_t i = 0; i < text.size(); i += 2) {
                const auto byte =
                    ParseNumber(std::string("0x") + std::string(text.substr(i, 2)), 0xFF);
                if (!byte) return std::nullopt;
                bytes.push_back(static_cast<std::uint8_t>(*byte));
            }
            return bytes;
        }
    }
}

}  // namespace Quarvel::MachineTool
