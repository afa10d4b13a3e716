/*
 * Splits a Windows command line: the program name is read by its own simple rule, then the rest is
 * scanned character by character with a quote count and a backslash count.
 */
#include "system/command_line.h"

namespace Quarvel::System {

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

std::vector<std::u16string> CommandLineToArgv(std::u16string_view line) {
    std::vector<std::u16string> args;
    if (line.empty()) return args;
    std::size_t i = 0;
    std::u16string program;
    if (line[0] == u'"') {
        ++i;
        while (i < line.size() && line[i] != u'"') program += line[i++];
        if (i < line.size()) ++i;
    } else {
        while (i < line.size() && !IsBlank(line[i])) program += line[i++];
    }
    args.push_back(std::move(program));
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return args;

    // The state of Windows' own parser: the quotes counted in the current run and the
    // backslashes just before the current character.
    std::u16string current;
    int quotes = 0;
    std::size_t backslashes = 0;
    while (i < line.size()) {
        const char16_t c = line[i];
        // A blank ends the argument only outside quotes; runs of blanks collapse, and trailing
        // blanks add no empty argument.
        if (IsBlank(c) && quotes == 0) {
            args.push_back(std::move(current));
            current.clear();
            backslashes = 0;
            while (i < line.size() && IsBlank(line[i])) ++i;
            if (i == line.size()) return args;
            continue;
        }
        if (c == u'\\') {
            current += c;
            ++backslashes;
            ++i;
            continue;
        }
        if (c == u'"') {
            if (backslashes % 2 == 0) {
                // Example: four backslashes then a quote keep two and open or close quotes; three
                // backslashes then a quote keep one and add a literal quote.
                current.resize(current.size() - backslashes / 2);
                ++quotes;
            } else {
                current.resize(current.size() - backslashes / 2 - 1);
                current += u'"';
            }
            ++i;
            backslashes = 0;
            while (i < line.size() && line[i] == u'"') {
                // Consecutive quotes keep counting; reaching three adds a literal quote and starts
                // the count again, and a count left at two closes the quoted part.
                if (++quotes == 3) {
                    current += u'"';
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2) quotes = 0;
            continue;
        }
        current += c;
        backslashes = 0;
        ++i;
    }
    args.push_back(std::move(current));
    return args;
}

}  // namespace Quarvel::System
