/*
 * Reads and writes regedit's .reg text. ParseRegFile turns the raw bytes into UTF-16 (Decode),
 * joins backslash-continued lines (LogicalLines), and checks the header. Each "[...]" line then
 * starts a RegFileKey, and each following line becomes a RegFileValue of the last key through
 * ParseValueLine and ParseValueData. WriteRegFile goes the other way: ValueLine picks the quoted,
 * dword: or hex form for each value, AppendHexData wraps long hex lists with continuations, and
 * the text is emitted as UTF-16LE with a byte-order mark.
 */
#include "reg_file.h"

#include <cstdio>

#include "common/text_convert.h"

namespace Quarvel::MachineTool {

using Platform::RegistryBytes;

namespace {

// Either header is accepted on reading; only this one is written.
constexpr std::u16string_view kHeader = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kOldHeader = u"REGEDIT4";
// Hex lists are wrapped so that a line plus its continuation backslash stays within this width.
constexpr std::size_t kLineWidth = 80;

// Bytes starting with FF FE are read as little-endian 16-bit units, and a trailing odd byte is
// dropped; FF FE 41 00 becomes u"A". Anything else is UTF-8, with an EF BB BF mark removed.
std::u16string Decode(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        return text;
    }
    std::string_view utf8 = bytes;
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
    return Utf8ToUtf16(utf8);
}

// Trailing '\r' is trimmed too, so CRLF files parse like LF files.
std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The lines of the file with "\" continuations joined.
std::vector<std::pair<int, std::u16string>> LogicalLines(std::u16string_view text) {
    std::vector<std::pair<int, std::u16string>> lines;
    bool continuing = false;
    int number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view line = Trim(text.substr(start, end - start));
        ++number;
        const bool continues = !line.empty() && line.back() == u'\\';
        if (continues) line.remove_suffix(1);
        if (continuing) {
            lines.back().second += line;
        } else {
            lines.emplace_back(number, std::u16string(line));
        }
        continuing = continues;
        start = end + 1;
    }
    return lines;
}

// A quoted string at text[*pos] (which is '"'); *pos ends after the closing quote.
bool ParseQuoted(std::u16string_view text, std::size_t* pos, std::u16string* out) {
    std::size_t i = *pos + 1;
    out->clear();
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'"') {
            *pos = i + 1;
            return true;
        }
        if (c == u'\\' && i + 1 < text.size()) {
            *out += text[i + 1];
            i += 2;
            continue;
        }
        *out += c;
        ++i;
    }
    return false;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Comma-separated pieces of one or two hex digits: "01, ff" gives {0x01, 0xFF}. Empty text gives
// no bytes. A trailing comma leaves an empty piece and fails.
bool ParseHexBytes(std::u16string_view text, RegistryBytes* bytes) {
    bytes->clear();
    text = Trim(text);
    if (text.empty()) return true;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(u',', start);
        if (end == std::u16string_view::npos) end = text.size();
        const std::u16string_view piece = Trim(text.substr(start, end - start));
        if (piece.empty() || piece.size() > 2) return false;
        int value = 0;
        for (char16_t c : piece) {
            const int digit = HexDigit(c);
            if (digit < 0) return false;
            value = value * 16 + digit;
        }
        bytes->push_back(static_cast<std::uint8_t>(value));
        start = end + 1;
    }
    return true;
}

// For "-", only remove is set; type and data keep their defaults. Prefixes match without regard to
// case.
bool ParseValueData(std::u16string_view data, RegFileValue* value) {
    if (data == u"-") {
        value->remove = true;
        return true;
    }
    if (!data.empty() && data[0] == u'"') {
        std::size_t pos = 0;
        std::u16string text;
        if (!ParseQuoted(data, &pos, &text) || !Trim(data.substr(pos)).empty()) return false;
        value->type = Platform::REG_SZ;
        value->data = Platform::EncodeRegString(text);
        return true;
    }
    if (StartsWithNoCase(data, u"dword:")) {
        const std::u16string_view digits = Trim(data.substr(6));
        // At most 8 hex digits, so the 32-bit number cannot overflow.
        if (digits.empty() || digits.size() > 8) return false;
        std::uint32_t number = 0;
        for (char16_t c : digits) {
            const int digit = HexDigit(c);
            if (digit < 0) return false;
            number = number * 16 + static_cast<std::uint32_t>(digit);
        }
        value->type = Platform::REG_DWORD;
        value->data = Platform::EncodeRegDword(number);
        return true;
    }
    if (StartsWithNoCase(data, u"hex:")) {
        value->type = Platform::REG_BINARY;
        return ParseHexBytes(data.substr(4), &value->data);
    }
    if (StartsWithNoCase(data, u"hex(")) {
        // The type sits between "hex(" and the first "):". close == 4 means empty parentheses,
        // "hex():".
        const auto close = data.find(u"):");
        if (close == std::u16string_view::npos || close == 4) return false;
        DWORD type = 0;
        for (char16_t c : data.substr(4, close - 4)) {
            const int digit = HexDigit(c);
            // Checking before the shift keeps the type within 32 bits: 0x0FFFFFFF * 16 + 15 still
            // fits.
            if (digit < 0 || type > 0x0FFFFFFF) return false;
            type = type * 16 + static_cast<DWORD>(digit);
        }
        value->type = type;
        return ParseHexBytes(data.substr(close + 2), &value->data);
    }
    return false;
}

// The caller passes only non-empty lines, so line[0] exists. "@" names the default value;
// otherwise the name is read as a quoted string.
bool ParseValueLine(std::u16string_view line, RegFileValue* value) {
    std::size_t pos = 0;
    if (line[0] == u'@') {
        value->name.clear();
        pos = 1;
    } else if (!ParseQuoted(line, &pos, &value->name)) {
        return false;
    }
    const std::u16string_view rest = Trim(line.substr(pos));
    if (rest.empty() || rest[0] != u'=') return false;
    return ParseValueData(Trim(rest.substr(1)), value);
}

// The reverse of ParseQuoted for the two characters it needs: backslash and quote.
std::u16string Escape(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) {
        if (c == u'\\' || c == u'"') out += u'\\';
        out += c;
    }
    return out;
}

// A string value that the quoted form carries unchanged: one terminator, nothing after.
bool IsPlainString(const RegistryBytes& data) {
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    const std::u16string text = Platform::DecodeRegString(data);
    return data == Platform::EncodeRegString(text);
}

// line arrives holding the prefix, such as `"x"=hex:`. Bytes are added as two lowercase digits,
// each followed by a comma except the last. Past 77 characters, the line ends with a backslash and
// the next one starts with two spaces, which Trim removes on reading. Empty data leaves just the
// prefix line.
void AppendHexData(std::u16string& out, std::u16string line, const RegistryBytes& data) {
    char digits[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        std::u16string piece = Utf8ToUtf16(digits);
        if (i + 1 < data.size()) piece += u',';
        if (line.size() + piece.size() > kLineWidth - 3) {
            out += line + u"\\\r\n";
            line = u"  ";
        }
        line += piece;
    }
    out += line + u"\r\n";
}

std::u16string ValueLine(const RegFileValue& value) {
    std::u16string line = value.name.empty() ? u"@" : u"\"" + Escape(value.name) + u"\"";
    line += u'=';
    if (value.type == Platform::REG_SZ && IsPlainString(value.data)) {
        return line + u"\"" + Escape(Platform::DecodeRegString(value.data)) + u"\"\r\n";
    }
    // Only exactly four bytes become dword:, zero-padded, so 0x1F gives dword:0000001f. Other
    // sizes fall through to hex(n).
    if (value.type == Platform::REG_DWORD && value.data.size() == 4) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08x",
                      static_cast<unsigned>(Platform::DecodeRegInteger(value.data)));
        return line + u"dword:" + Utf8ToUtf16(digits) + u"\r\n";
    }
    if (value.type == Platform::REG_BINARY) {
        line += u"hex:";
    } else {
        char type[16];
        // The type is lowercase hex without padding, so type 7 gives "hex(7):".
        std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
        line += Utf8ToUtf16(type);
    }
    std::u16string out;
    AppendHexData(out, line, value.data);
    return out;
}

}  // namespace

// Keys are appended to *keys, not replacing what it held. Blank lines and lines starting with ';'
// are skipped everywhere. The header must be the first other line. Errors name the logical line's
// first physical line number.
bool ParseRegFile(const std::string& bytes, std::vector<RegFileKey>* keys, std::string* error) {
    const auto lines = LogicalLines(Decode(bytes));
    bool headerSeen = false;
    for (const auto& [number, text] : lines) {
        const std::u16string_view line = Trim(text);
        if (line.empty() || line[0] == u';') continue;
        if (!headerSeen) {
            if (line != kHeader && line != kOldHeader) {
                *error = "not a registry file";
                return false;
            }
            headerSeen = true;
            continue;
        }
        if (line[0] == u'[') {
            if (line.back() != u']') {
                *error = "line " + std::to_string(number) + ": the key name has no ']'";
                return false;
            }
            RegFileKey key;
            std::u16string_view name = line.substr(1, line.size() - 2);
            // "[-path]" marks the whole key for deletion.
            key.remove = !name.empty() && name[0] == u'-';
            if (key.remove) name.remove_prefix(1);
            key.path = Utf16ToUtf8(name);
            keys->push_back(std::move(key));
            continue;
        }
        RegFileValue value;
        // A value line needs a preceding key that is not being deleted.
        if (keys->empty() || keys->back().remove || !ParseValueLine(line, &value)) {
            *error = "line " + std::to_string(number) + ": not a value line";
            return false;
        }
        keys->back().values.push_back(std::move(value));
    }
    // A file with only blank or comment lines has no header.
    if (!headerSeen) {
        *error = "not a registry file";
        return false;
    }
    return true;
}

// Key paths are written as stored, and "-" is restored for removal keys. Every key section ends
// with a blank line.
std::string WriteRegFile(const std::vector<RegFileKey>& keys) {
    std::u16string text = std::u16string(kHeader) + u"\r\n\r\n";
    for (const auto& key : keys) {
        text += u"[" + std::u16string(key.remove ? u"-" : u"") + Utf8ToUtf16(key.path) + u"]\r\n";
        for (const auto& value : key.values) text += ValueLine(value);
        text += u"\r\n";
    }
    // FF FE, then the low byte and high byte of each UTF-16 unit.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

}  // namespace Quarvel::MachineTool
