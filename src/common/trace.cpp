#include "common/trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "common/text_convert.h"

namespace Quarvel {

namespace {

std::mutex g_sinkMutex;
std::function<void(std::u16string_view)> g_sink;

class BoundedBuffer {
  public:
    void Append(std::u16string_view text) {
        const std::size_t room = kTraceBufferChars - 1 - text_.size();
        text_.append(text.substr(0, std::min(room, text.size())));
    }
    void Append(char16_t c) { Append(std::u16string_view(&c, 1)); }
    bool Full() const { return text_.size() >= kTraceBufferChars - 1; }
    std::u16string Take() { return std::move(text_); }

  private:
    std::u16string text_;
};

// Renders one numeric conversion through snprintf with its flags, width and precision.
template <typename T>
std::u16string FormatNumber(const std::string& flags, char conv, const char* length, T value) {
    const std::string format = "%" + flags + length + conv;
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format.c_str(), value);
    if (n < 0) return {};
    return Utf8ToUtf16(std::string_view(buffer, std::min<std::size_t>(n, sizeof buffer - 1)));
}

std::u16string Render(const std::string& flags, char conv, const TraceArg& arg) {
    switch (conv) {
        case 'd':
        case 'i':
            if (auto* v = std::get_if<long long>(&arg)) return FormatNumber(flags, 'd', "ll", *v);
            if (auto* v = std::get_if<unsigned long long>(&arg))
                return FormatNumber(flags, 'd', "ll", static_cast<long long>(*v));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (auto* v = std::get_if<unsigned long long>(&arg))
                return FormatNumber(flags, conv, "ll", *v);
            // Windows' printf prints a negative 32-bit value as its unsigned 32-bit form.
            if (auto* v = std::get_if<long long>(&arg))
                return FormatNumber(flags, conv, "ll",
                                    static_cast<unsigned long long>(static_cast<unsigned>(*v)));
            break;
        case 'f':
        case 'g':
        case 'e':
            if (auto* v = std::get_if<double>(&arg)) return FormatNumber(flags, conv, "", *v);
            break;
        case 'c':
            if (auto* v = std::get_if<long long>(&arg)) return std::u16string(1, char16_t(*v));
            if (auto* v = std::get_if<unsigned long long>(&arg))
                return std::u16string(1, char16_t(*v));
            break;
        case 's':
        case 'S':
            if (auto* v = std::get_if<std::u16string_view>(&arg)) return std::u16string(*v);
            if (auto* v = std::get_if<std::string_view>(&arg)) return Utf8ToUtf16(*v);
            if (auto* v = std::get_if<const void*>(&arg); v && *v == nullptr) return u"(null)";
            break;
        case 'p':
            if (auto* v = std::get_if<const void*>(&arg)) return FormatNumber(flags, 'p', "", *v);
            break;
    }
    return u"?";
}

}  // namespace

std::u16string FormatTrace(std::u16string_view format, std::span<const TraceArg> args) {
    BoundedBuffer out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size() && !out.Full(); ++i) {
        if (format[i] != u'%') {
            out.Append(format[i]);
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out.Append(u'%');
            ++i;
            continue;
        }
        // Flags, width and precision pass through; length modifiers are dropped because the
        // argument's own type decides the width.
        std::string flags;
        std::size_t j = i + 1;
        while (j < format.size() && std::u16string_view(u"-+ #0123456789.").find(format[j]) !=
                                        std::u16string_view::npos) {
            flags += static_cast<char>(format[j++]);
        }
        while (j < format.size() &&
               std::u16string_view(u"hlLqjztIw").find(format[j]) != std::u16string_view::npos) {
            ++j;
        }
        if (j >= format.size()) break;
        const char conv = static_cast<char>(format[j]);
        i = j;
        if (next >= args.size()) {
            out.Append(u"?");
            continue;
        }
        out.Append(Render(flags, conv, args[next++]));
    }
    return out.Take();
}

void SetTraceSink(std::function<void(std::u16string_view)> sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void OutputDebugStringW(std::u16string_view text) {
    {
        std::lock_guard lock(g_sinkMutex);
        if (g_sink) {
            g_sink(text);
            return;
        }
    }
    static const bool toStderr = std::getenv("NORVALE_TRACE") != nullptr;
    if (toStderr) std::fprintf(stderr, "%s\n", Utf16ToUtf8(text).c_str());
}

}  // namespace Quarvel
