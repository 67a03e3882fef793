#include "filter/detail/FilterLiterals.h"

#include <cstddef>

namespace Halvik::Dorrant::IP::internal {

namespace {

using Kind = FilterAnalyzer::TokenKind;

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) noexcept {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char Lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

template <typename Pred>
bool All(std::string_view text, Pred pred) noexcept {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!pred(c)) return false;
    }
    return true;
}

bool IsFloat(std::string_view word) noexcept {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < word.size() && IsDigit(word[i])) ++i, ++digits;
    if (i < word.size() && word[i] == '.') {
        ++i;
        while (i < word.size() && IsDigit(word[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
        const std::size_t from = i;
        while (i < word.size() && IsDigit(word[i])) ++i;
        if (i == from) return false;
    }
    return i == word.size();
}

bool IsIPv4(std::string_view word) noexcept {
    if (const auto slash = word.find('/'); slash != word.npos) {
        if (!All(word.substr(slash + 1), IsDigit)) return false;
        word = word.substr(0, slash);
    }
    int parts = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t dot = word.find('.', from);
        const std::string_view part = word.substr(from, dot == word.npos ? word.npos : dot - from);
        if (part.size() > 3 || !All(part, IsDigit)) return false;
        ++parts;
        if (dot == word.npos) break;
        from = dot + 1;
    }
    return parts == 4;
}

bool IsIPv6(std::string_view word) noexcept {
    if (const auto slash = word.find('/'); slash != word.npos) {
        if (!All(word.substr(slash + 1), IsDigit)) return false;
        word = word.substr(0, slash);
    }
    if (word.find(':') == word.npos) return false;
    const bool compressed = word.find("::") != word.npos;
    int groups = 0;
    std::size_t from = 0;
    while (from <= word.size()) {
        std::size_t colon = word.find(':', from);
        if (colon == word.npos) colon = word.size();
        const std::string_view group = word.substr(from, colon - from);
        if (group.find('.') != group.npos) {
            if (colon != word.size() || !IsIPv4(group)) return false;  // ::ffff:1.2.3.4
            groups += 2;
        } else if (!group.empty()) {
            if (group.size() > 4 || !All(group, IsHex)) return false;
            ++groups;
        }
        from = colon + 1;
    }
    return compressed ? groups < 8 : groups == 8;
}

// Hex digits in groups separated by one kind of : . or -, or one or two hex digits alone.
bool IsBytes(std::string_view word) noexcept {
    if (word.size() <= 2) return All(word, IsHex);
    char separator = '\0';
    for (const char c : word) {
        if (c == ':' || c == '.' || c == '-') {
            if (separator != '\0' && c != separator) return false;
            separator = c;
        }
    }
    if (separator == '\0') return false;
    std::size_t from = 0;
    while (from <= word.size()) {
        std::size_t at = word.find(separator, from);
        if (at == word.npos) at = word.size();
        const std::string_view group = word.substr(from, at - from);
        if (group.empty() || (group.size() % 2 != 0 && group.size() != 1)) return false;
        // Colons separate single bytes only.
        if (separator == ':' && group.size() != 2) return false;
        if (!All(group, IsHex)) return false;
        from = at + 1;
    }
    return true;
}

}  // namespace

bool IsIntegerLiteral(std::string_view word) noexcept {
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        return All(word.substr(2), IsHex);
    }
    if (word.size() >= 2 && word[0] == '0' && (word[1] == 'b' || word[1] == 'B')) {
        // The compiler takes "0b" alone for zero.
        return word.size() == 2 || All(word.substr(2), [](char c) { return c == '0' || c == '1'; });
    }
    if (word.size() > 1 && word[0] == '0') {
        return All(word.substr(1), [](char c) { return c >= '0' && c <= '7'; });
    }
    return All(word, IsDigit);
}

bool IsBooleanLiteral(std::string_view word) noexcept {
    return word == "True" || word == "TRUE" || word == "False" || word == "FALSE";
}

FilterAnalyzer::TokenKind LiteralKind(std::string_view word) noexcept {
    if (IsIntegerLiteral(word) || IsFloat(word)) return Kind::Number;
    if (IsBooleanLiteral(word)) return Kind::Boolean;
    if (IsIPv4(word) || IsIPv6(word)) return Kind::Address;
    if (IsBytes(word)) return Kind::Bytes;
    return Kind::Literal;
}

std::size_t BadColonAt(std::string_view word) noexcept {
    if (word.find(':') == word.npos || IsIPv6(word) || IsBytes(word)) return word.npos;
    // The longest part before a colon, or ending in "::", that stands as a literal of its own:
    // "::" and "a:b::" are addresses, so in "::zz" the scanner stops at "zz".
    for (std::size_t at = word.rfind(':'); at != word.npos && at > 0;
         at = word.rfind(':', at - 1)) {
        if (word[at - 1] == ':' && IsIPv6(word.substr(0, at + 1))) return at + 1;
        const std::string_view head = word.substr(0, at);
        if (head.find(':') == head.npos || IsIPv6(head) || IsBytes(head)) return at;
    }
    return 0;
}

bool CouldBeAddress(std::string_view word) noexcept {
    int groups = 0;
    std::size_t run = 0;
    for (const char c : word) {
        if (c == ':') {
            ++groups;
            run = 0;
        } else if (IsHex(c) && ++run <= 4) {
            continue;
        } else if (c != '.' && !IsDigit(c)) {
            return false;
        }
    }
    return groups <= (word.find("::") == word.npos ? 7 : 8);
}

std::string Lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = Lower(c);
    return lower;
}

bool EqualsFolded(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && StartsFolded(a, b);
}

bool StartsFolded(std::string_view text, std::string_view prefix) noexcept {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    }
    return true;
}

}  // namespace Halvik::Dorrant::IP::internal
