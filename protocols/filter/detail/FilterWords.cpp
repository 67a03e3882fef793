#include "filter/detail/FilterWords.h"

#include <algorithm>
#include <array>
#include <string>

#include "filter/detail/FilterLexer.h"
#include "filter/detail/FilterLiterals.h"

namespace Halvik::Dorrant::IP::internal {

namespace {

constexpr std::array<std::string_view, 12> kComparisonWords = {
    "eq",     "ne",     "gt",     "lt",     "ge",       "le",
    "any_eq", "all_ne", "all_eq", "any_ne", "contains", "matches"};
constexpr std::array<std::string_view, 7> kOtherReserved = {"and", "or",  "not",        "in",
                                                            "any", "all", "bitwise_and"};
constexpr std::array<std::string_view, 8> kFunctions = {"len",    "count", "upper", "lower",
                                                        "string", "max",   "min",   "abs"};

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// An optionally signed run of digits from at; returns the position after it, or npos.
std::size_t Offset(std::string_view text, std::size_t at) noexcept {
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t from = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at == from ? std::string_view::npos : at;
}

}  // namespace

std::string Concat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    std::string out;
    out.reserve(size);
    for (const std::string_view part : parts) out.append(part);
    return out;
}

bool IsComparisonWord(std::string_view word) noexcept {
    return std::find(kComparisonWords.begin(), kComparisonWords.end(), word) !=
           kComparisonWords.end();
}

bool IsReservedWord(std::string_view word) noexcept {
    return IsComparisonWord(word) ||
           std::find(kOtherReserved.begin(), kOtherReserved.end(), word) != kOtherReserved.end();
}

std::span<const std::string_view> FunctionNames() noexcept {
    return kFunctions;
}

FunctionArity ArityOf(std::string_view function) noexcept {
    if (function == "max" || function == "min") return {1, static_cast<std::size_t>(-1)};
    if (std::find(kFunctions.begin(), kFunctions.end(), function) != kFunctions.end()) {
        return {1, 1};
    }
    return {};
}

std::size_t EscapeSpan(std::string_view text) noexcept {
    if (text.size() < 2 || text[0] != '\\') return 0;
    const char c = text[1];
    if (std::string_view("'\"\\abfnrtv").find(c) != std::string_view::npos) return 2;
    auto run = [&](std::size_t from, std::size_t most, auto digit) {
        std::size_t n = 0;
        while (n < most && from + n < text.size() && digit(text[from + n])) ++n;
        return n;
    };
    auto octal = [](char d) { return d >= '0' && d <= '7'; };
    auto hex = [](char d) {
        return IsDigit(d) || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F');
    };
    if (octal(c)) return 1 + run(1, 3, octal);
    if (c == 'x') {
        const std::size_t n = run(2, 2, hex);
        return n == 0 ? 0 : 2 + n;
    }
    if (c == 'u' || c == 'U') {
        const std::size_t want = c == 'u' ? 4 : 8;
        return run(2, want, hex) == want ? 2 + want : 0;
    }
    return 0;
}

bool IsSliceRange(std::string_view spaced) noexcept {
    constexpr auto npos = std::string_view::npos;
    // White space may stand between an offset and a separator, not inside an offset.
    std::array<char, 64> bytes{};
    std::size_t size = 0;
    bool space = false;
    for (const char c : spaced) {
        if (IsFilterSpace(c)) {
            space = size != 0;
            continue;
        }
        const bool separator = c == ':' || c == '-';
        if (space && !separator && bytes.at(size - 1) != ':' && bytes.at(size - 1) != '-') {
            return false;
        }
        space = false;
        if (size == bytes.size()) return false;
        bytes.at(size++) = c;
    }
    const std::string_view item(bytes.data(), size);
    if (item.empty()) return false;
    if (item == ":") return true;  // the whole field
    if (item[0] == ':') return Offset(item, 1) == item.size();
    const std::size_t first = Offset(item, 0);
    if (first == npos) return false;
    if (first == item.size()) return true;
    if (item[first] == ':')
        return first + 1 == item.size() || Offset(item, first + 1) == item.size();
    if (item[first] == '-') return Offset(item, first + 1) == item.size();
    return false;
}

std::vector<std::shared_ptr<TokenDefinition>> NearMatchesFolded(const TokenFinder& finder,
                                                                std::string_view name,
                                                                std::size_t limit) {
    std::vector<std::shared_ptr<TokenDefinition>> out;
    auto add = [&](const std::shared_ptr<TokenDefinition>& definition) {
        if (!definition || out.size() >= limit) return;
        if (std::find(out.begin(), out.end(), definition) == out.end()) out.push_back(definition);
    };
    const std::string lower = Lowered(name);
    // The name in another letter case is the answer (TCP.PORT: tcp.port), with no search.
    if (lower != name) add(finder.Find(lower));
    if (!out.empty()) return out;
    std::vector<TokenFinder::NearMatch> near = finder.NearMatches(lower, limit);
    // A designator with capitals of its own is near only in its own case.
    if (near.empty() && lower != name) near = finder.NearMatches(name, limit);
    for (const auto& match : near) add(match.definition);
    return out;
}

bool IsPrefixOfReserved(std::string_view word) noexcept {
    auto any = [word](const auto& words) {
        for (const std::string_view reserved : words) {
            if (reserved.size() > word.size() && reserved.starts_with(word)) return true;
        }
        return false;
    };
    return any(kComparisonWords) || any(kOtherReserved) || any(kFunctions);
}

bool IsPrefixOfName(const TokenFinder& finder, std::string_view name) {
    if (name.empty()) return true;
    for (const std::string_view word : kComparisonWords) {
        if (word.starts_with(name)) return true;
    }
    for (const std::string_view word : kOtherReserved) {
        if (word.starts_with(name)) return true;
    }
    for (const std::string_view word : kFunctions) {
        if (word.starts_with(name)) return true;
    }
    return finder.Complete(name, 1).total > 0;
}

bool CouldGoOn(const TokenFinder& finder, std::string_view word, bool literals) {
    if (word.empty() || IsPrefixOfReserved(word)) return true;
    for (const auto& match : finder.Complete(word, 2).matches) {
        if (match->Designator() != word) return true;
    }
    if (!literals) return false;
    if (IsDigit(word.front())) return true;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' ||
               c == ':' || c == '-';
    });
}

bool IsEscapeCut(std::string_view text) noexcept {
    if (text.empty() || text[0] != '\\') return false;
    if (text.size() == 1) return true;
    const char c = text[1];
    std::size_t most = 0;
    if (c == 'x') most = 1;
    if (c == 'u') most = 3;
    if (c == 'U') most = 7;
    const std::string_view digits = text.substr(2);
    return most != 0 && digits.size() <= most &&
           std::all_of(digits.begin(), digits.end(), [](char d) {
               return IsDigit(d) || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F');
           });
}

namespace {

// The length of the UTF-8 character that starts text, or 0 if none does.
std::size_t Utf8Length(std::string_view text) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

// Where to cut text at most at bytes, on a character's boundary.
std::size_t CutAt(std::string_view text, std::size_t bytes) noexcept {
    if (bytes >= text.size()) return text.size();
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return bytes;
}

void AppendPrintable(std::string& out, std::string_view text) {
    constexpr std::string_view kHex = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out.push_back(text[i++]);
            continue;
        }
        const std::size_t length = c >= 0x80 ? Utf8Length(text.substr(i)) : 0;
        if (length != 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        out.append("\\x");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
        ++i;
    }
}

}  // namespace

std::string PrintableMessage(std::string_view message) {
    constexpr std::size_t kLongWord = 48, kKept = 40, kLongMessage = 480;
    // Most messages are short and printable already.
    if (message.size() <= kLongWord &&
        std::all_of(message.begin(), message.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) {
        return std::string(message);
    }
    std::string cut;
    cut.reserve(std::min(message.size(), kLongMessage + 16));
    for (std::size_t at = 0; at < message.size();) {
        if (message[at] == ' ') {
            cut.push_back(message[at++]);
            continue;
        }
        std::size_t end = message.find(' ', at);
        if (end == std::string_view::npos) end = message.size();
        const std::string_view word = message.substr(at, end - at);
        if (word.size() <= kLongWord) {
            cut.append(word);
        } else {
            // Keep what closes the word: a quote, a full stop, a comma.
            std::size_t tail = word.size();
            while (tail > word.size() - 3 &&
                   std::string_view("\"'.,").find(word[tail - 1]) != std::string_view::npos) {
                --tail;
            }
            cut.append(word.substr(0, CutAt(word, kKept)));
            cut.append("...");
            cut.append(word.substr(tail));
        }
        at = end;
    }
    std::string_view view = cut;
    std::string out;
    if (view.size() > kLongMessage) {
        const std::size_t half = kLongMessage / 2;
        AppendPrintable(out, view.substr(0, CutAt(view, half)));
        out.append(" ... ");
        std::size_t from = view.size() - half;
        while (from < view.size() && (static_cast<unsigned char>(view[from]) & 0xC0) == 0x80)
            ++from;
        AppendPrintable(out, view.substr(from));
        return out;
    }
    AppendPrintable(out, view);
    return out;
}

}  // namespace Halvik::Dorrant::IP::internal
