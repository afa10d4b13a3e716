/*
 * Decides a proxy from a PAC script by matching its tokens against one fixed shape instead of
 * running it. Tokenize turns the text into identifiers, quoted strings and single punctuation
 * characters; ConstantReturn accepts only a FindProxyForURL that returns one string literal;
 * EvaluateConstantPacScript reads the first entry of that string as DIRECT or PROXY with a host
 * and port. Any step that fails gives nullopt.
 */
#include "network/pac_script.h"

#include <cctype>
#include <vector>

#include "common/text_convert.h"

namespace Quarvel::Network::detail {

namespace {

enum class TokenKind { kIdentifier, kString, kPunctuation };

struct Token {
    TokenKind kind;
    std::string_view text;  // a string token without its quotes
};

bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

// Identifiers, string literals without escapes, and single punctuation characters; comments
// and white space are skipped. nullopt on anything else (an escape, an unterminated text).
std::optional<std::vector<Token>> Tokenize(std::string_view script) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < script.size()) {
        const char c = script[i];
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
        } else if (script.substr(i, 2) == "//") {
            // The newline that ends the comment is then skipped as white space; a comment without
            // one runs to the end of the script.
            i = script.find('\n', i);
            if (i == std::string_view::npos) i = script.size();
        } else if (script.substr(i, 2) == "/*") {
            const std::size_t end = script.find("*/", i + 2);
            if (end == std::string_view::npos) return std::nullopt;
            i = end + 2;
        } else if (c == '"' || c == '\'') {
            // A string ends at the next quote of the same kind, so 'say "hi"' holds the double
            // quotes as text.
            const std::size_t end = script.find(c, i + 1);
            if (end == std::string_view::npos) return std::nullopt;
            const std::string_view text = script.substr(i + 1, end - i - 1);
            // Escapes are refused rather than decoded, so a string token's text is always the
            // literal bytes between the quotes.
            if (text.find('\\') != std::string_view::npos) return std::nullopt;
            tokens.push_back({TokenKind::kString, text});
            i = end + 1;
        } else if (IsIdentifierChar(c)) {
            const std::size_t start = i;
            while (i < script.size() && IsIdentifierChar(script[i])) ++i;
            tokens.push_back({TokenKind::kIdentifier, script.substr(start, i - start)});
        } else {
            // Each remaining character stands alone, so "==" becomes two tokens and a lone '/' is
            // punctuation.
            tokens.push_back({TokenKind::kPunctuation, script.substr(i, 1)});
            ++i;
        }
    }
    return tokens;
}

// function FindProxyForURL(a, b) { return "..."; }  — the returned text, or nullopt.
std::optional<std::string_view> ConstantReturn(const std::vector<Token>& tokens) {
    // An empty text accepts any token of that kind, which is how the two parameter names and the
    // returned string are matched.
    const auto is = [&](std::size_t at, TokenKind kind, std::string_view text = {}) {
        return at < tokens.size() && tokens[at].kind == kind &&
               (text.empty() || tokens[at].text == text);
    };
    std::size_t at = 0;
    // The tokens must run exactly: function FindProxyForURL ( name , name ) { return string; any
    // other statement or parameter count fails.
    if (!is(at++, TokenKind::kIdentifier, "function") ||
        !is(at++, TokenKind::kIdentifier, "FindProxyForURL") ||
        !is(at++, TokenKind::kPunctuation, "(") || !is(at++, TokenKind::kIdentifier) ||
        !is(at++, TokenKind::kPunctuation, ",") || !is(at++, TokenKind::kIdentifier) ||
        !is(at++, TokenKind::kPunctuation, ")") || !is(at++, TokenKind::kPunctuation, "{") ||
        !is(at++, TokenKind::kIdentifier, "return") || !is(at, TokenKind::kString)) {
        return std::nullopt;
    }
    const std::string_view value = tokens[at++].text;
    // Semicolons after the string and after the closing brace are optional; any token past them
    // rejects the script.
    if (is(at, TokenKind::kPunctuation, ";")) ++at;
    if (!is(at++, TokenKind::kPunctuation, "}")) return std::nullopt;
    if (is(at, TokenKind::kPunctuation, ";")) ++at;
    if (at != tokens.size()) return std::nullopt;
    return value;
}

bool IsHostPort(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    // The last colon splits host from port, so "[::1]:3128" passes, while ":80", "host:" and
    // "host" fail.
    if (colon == 0 || colon == std::string_view::npos || colon + 1 == text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = i > colon ? std::isdigit(static_cast<unsigned char>(c)) != 0
                                  : IsIdentifierChar(c) || c == '.' || c == '-' || c == '[' ||
                                        c == ']' || c == ':';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::optional<PacDecision> EvaluateConstantPacScript(std::string_view script) {
    const std::optional<std::vector<Token>> tokens = Tokenize(script);
    if (!tokens) return std::nullopt;
    const std::optional<std::string_view> value = ConstantReturn(*tokens);
    if (!value) return std::nullopt;

    // Only the text before the first ';' counts: "PROXY p1:8080; DIRECT" becomes "PROXY p1:8080",
    // split on spaces and tabs into two words.
    std::string_view first = value->substr(0, value->find(';'));
    std::vector<std::string_view> words;
    while (!first.empty()) {
        const std::size_t start = first.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        first.remove_prefix(start);
        const std::size_t end = first.find_first_of(" \t");
        words.push_back(first.substr(0, end));
        first.remove_prefix(end == std::string_view::npos ? first.size() : end);
    }
    // An empty or blank returned string leaves no words and falls through to nullopt.
    if (words.size() == 1 && EqualsNoCase(words[0], "DIRECT")) return PacDecision{};
    if (words.size() == 2 && EqualsNoCase(words[0], "PROXY") && IsHostPort(words[1])) {
        return PacDecision{false, Utf8ToUtf16(words[1])};
    }
    return std::nullopt;
}

}  // namespace Quarvel::Network::detail
