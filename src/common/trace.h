// The program's debug trace: printf-style formatting into a buffer of 1024 UTF-16
// characters, cut where it does not fit, handed to the debug output.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace Quarvel {

inline constexpr std::size_t kTraceBufferChars = 1024;

// One formatted argument; the conversion in the format decides how it is rendered.
using TraceArg = std::variant<long long, unsigned long long, double, std::u16string_view,
                              std::string_view, const void*>;

// Formats into at most kTraceBufferChars - 1 characters (the last one holds the terminator).
std::u16string FormatTrace(std::u16string_view format, std::span<const TraceArg> args);

// The debug output (OutputDebugStringW). It goes to standard error when NORVALE_TRACE is set,
// and to the sink installed for tests when there is one.
void OutputDebugStringW(std::u16string_view text);
void SetTraceSink(std::function<void(std::u16string_view)> sink);

namespace detail {
template <typename T>
TraceArg ToTraceArg(const T& value) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        return static_cast<long long>(value);
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        return static_cast<long long>(value);
    } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
        return static_cast<unsigned long long>(value);
    } else if constexpr (std::is_floating_point_v<D>) {
        return static_cast<double>(value);
    } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
        return std::u16string_view(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string_view(value);
    } else {
        static_assert(std::is_pointer_v<D>, "unsupported trace argument");
        return static_cast<const void*>(value);
    }
}
}  // namespace detail

template <typename... Args>
void Trace(std::u16string_view format, const Args&... args) {
    const TraceArg packed[] = {detail::ToTraceArg(args)..., TraceArg{0LL}};
    OutputDebugStringW(FormatTrace(format, std::span<const TraceArg>(packed, sizeof...(Args))));
}

}  // namespace Quarvel
