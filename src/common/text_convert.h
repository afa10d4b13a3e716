// Conversions between the UTF-8 of the Linux side and the UTF-16 of the Windows side,
// and the ASCII-only case folding that Windows names and URLs compare with.
#pragma once

#include <string>
#include <string_view>

namespace Quarvel {

// CP_UTF8 conversions. Invalid input is replaced by U+FFFD, as MultiByteToWideChar does.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// CP_ACP: the machine's ANSI code page is UTF-8 on this platform.
inline std::u16string AnsiToUtf16(std::string_view text) { return Utf8ToUtf16(text); }
inline std::string Utf16ToAnsi(std::u16string_view text) { return Utf16ToUtf8(text); }

std::string AsciiLower(std::string_view text);
std::u16string AsciiLower(std::u16string_view text);
std::u16string AsciiUpper(std::u16string_view text);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);

}  // namespace Quarvel
