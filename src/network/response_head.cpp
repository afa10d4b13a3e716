/*
 * Gathers the header lines curl hands over into a version, a status, a reason, a field list and a
 * CRLF-joined raw copy, and answers WinHttpQueryHeaders from them. A new status line wipes
 * everything, so a 1xx head is replaced by the one after it. Query picks a text by info level;
 * CopyText then converts it to UTF-16, or CopyNumber parses it into a 32- or 64-bit integer. Both
 * report the needed size when the buffer is missing or short.
 */
#include "network/response_head.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "common/text_convert.h"

namespace Quarvel::Network::detail {

namespace {

// Leading space and tab go, and trailing space, tab, CR and LF go: "  a b\r\n" becomes "a b".
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// Besides the four levels Query handles directly, only these map to field names; any other level
// is an invalid parameter.
const char* FieldNameOfLevel(DWORD level) {
    switch (level) {
        case WINHTTP_QUERY_CONTENT_TYPE:
            return "Content-Type";
        case WINHTTP_QUERY_CONTENT_LENGTH:
            return "Content-Length";
        case WINHTTP_QUERY_LOCATION:
            return "Location";
        case WINHTTP_QUERY_TRANSFER_ENCODING:
            return "Transfer-Encoding";
        default:
            return nullptr;
    }
}

// Converts from the ANSI code page. The needed size counts the terminator, but on success the
// length excludes it: "text/html" needs 20 bytes and reports 18.
DWORD CopyText(std::string_view text, void* buffer, DWORD* bufferLength) {
    const std::u16string wide = AnsiToUtf16(text);
    const DWORD needed = static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t));
    if (buffer == nullptr || *bufferLength < needed) {
        *bufferLength = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(buffer, wide.c_str(), needed);
    *bufferLength = needed - sizeof(char16_t);
    return ERROR_SUCCESS;
}

// The trimmed text must be decimal digits only, so "", "12a", "-1" and "+5" are invalid data. The
// range check comes before the size check, so a value over 32 bits without NUMBER64 fails even on
// a size probe.
DWORD CopyNumber(std::string_view text, bool wide64, void* buffer, DWORD* bufferLength) {
    text = Trim(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return ERROR_INVALID_DATA;
    }
    const DWORD needed = wide64 ? sizeof(std::uint64_t) : sizeof(DWORD);
    if (!wide64 && value > 0xFFFFFFFFull) return ERROR_INVALID_DATA;
    if (buffer == nullptr || *bufferLength < needed) {
        *bufferLength = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    if (wide64) {
        std::memcpy(buffer, &value, sizeof(value));
    } else {
        const DWORD narrow = static_cast<DWORD>(value);
        std::memcpy(buffer, &narrow, sizeof(narrow));
    }
    *bufferLength = needed;
    return ERROR_SUCCESS;
}

}  // namespace

// "HTTP/1.1 200 OK\r\n" yields version "HTTP/1.1", status 200 and reason "OK". With no reason,
// reason_ stays empty; a non-numeric code leaves status_ at 0.
void ResponseHead::AddLine(std::string_view line) {
    if (line.substr(0, 5) == "HTTP/") {
        Clear();
        const std::string_view statusLine = Trim(line);
        const std::size_t sp1 = statusLine.find(' ');
        version_ = std::string(statusLine.substr(0, sp1));
        if (sp1 != std::string_view::npos) {
            const std::string_view rest = statusLine.substr(sp1 + 1);
            std::from_chars(rest.data(), rest.data() + rest.size(), status_);
            const std::size_t sp2 = rest.find(' ');
            if (sp2 != std::string_view::npos) reason_ = std::string(rest.substr(sp2 + 1));
        }
        raw_.append(statusLine).append("\r\n");
        return;
    }
    const std::string_view content = Trim(line);
    // Only a line that is empty or starts with CR or LF ends the head; a line of blanks is not an
    // end. With status 100 the head stays incomplete until the next status line clears it, and so
    // it does with status 0.
    if (content.empty() && (line.empty() || line.front() == '\r' || line.front() == '\n')) {
        raw_.append("\r\n");
        complete_ = status_ >= 200;
        return;
    }
    // A line starting with space or tab continues the last field, joined with one space. A line
    // with no colon is dropped, and raw_ skips it too.
    if ((line.front() == ' ' || line.front() == '\t') && !fields_.empty()) {
        fields_.back().second.append(" ").append(content);
    } else {
        const std::size_t colon = content.find(':');
        if (colon == std::string_view::npos) return;
        fields_.emplace_back(std::string(Trim(content.substr(0, colon))),
                             std::string(Trim(content.substr(colon + 1))));
    }
    raw_.append(content).append("\r\n");
}

// index counts only fields with the matching name. Example: fields Set-Cookie a, X, Set-Cookie b
// with index 1 give b.
const std::string* ResponseHead::Find(std::string_view name, DWORD index) const {
    for (const auto& [field, value] : fields_) {
        if (EqualsNoCase(field, name) && index-- == 0) return &value;
    }
    return nullptr;
}

// Any modifier other than the two number flags is rejected.
DWORD ResponseHead::Query(DWORD infoLevel, LPCWSTR name, void* buffer, DWORD* bufferLength,
                          DWORD* index) const {
    if (bufferLength == nullptr) return ERROR_INVALID_PARAMETER;
    const DWORD level = infoLevel & WINHTTP_QUERY_HEADER_MASK;
    const DWORD modifiers = infoLevel & ~WINHTTP_QUERY_HEADER_MASK;
    if ((modifiers & ~(WINHTTP_QUERY_FLAG_NUMBER | WINHTTP_QUERY_FLAG_NUMBER64)) != 0) {
        return ERROR_INVALID_PARAMETER;
    }

    std::optional<std::string> text;
    bool indexed = false;
    switch (level) {
        case WINHTTP_QUERY_VERSION:
            text = version_;
            break;
        case WINHTTP_QUERY_STATUS_CODE:
            // A status line without a numeric code counts as no status.
            if (status_ != 0) text = std::to_string(status_);
            break;
        case WINHTTP_QUERY_STATUS_TEXT:
            text = reason_;
            break;
        case WINHTTP_QUERY_RAW_HEADERS_CRLF:
            text = raw_;
            break;
        default: {
            std::string fieldName;
            if (level == WINHTTP_QUERY_CUSTOM) {
                if (name == nullptr) return ERROR_INVALID_PARAMETER;
                fieldName = Utf16ToAnsi(name);
            } else if (const char* known = FieldNameOfLevel(level)) {
                fieldName = known;
            } else {
                return ERROR_INVALID_PARAMETER;
            }
            // Only field lookups use the index; the version, status, reason and raw texts ignore
            // it.
            indexed = true;
            if (const std::string* value = Find(fieldName, index != nullptr ? *index : 0)) {
                text = *value;
            }
        }
    }
    if (!text) return ERROR_WINHTTP_HEADER_NOT_FOUND;
    const DWORD result =
        (modifiers & (WINHTTP_QUERY_FLAG_NUMBER | WINHTTP_QUERY_FLAG_NUMBER64)) != 0
            ? CopyNumber(*text, (modifiers & WINHTTP_QUERY_FLAG_NUMBER64) != 0, buffer,
                         bufferLength)
            : CopyText(*text, buffer, bufferLength);
    // The index advances only on success, so a caller can query index 0, 1, 2 and so on until
    // ERROR_WINHTTP_HEADER_NOT_FOUND.
    if (result == ERROR_SUCCESS && indexed && index != nullptr) ++*index;
    return result;
}

}  // namespace Quarvel::Network::detail
