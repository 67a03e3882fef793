// The plain scans a host would write over a manager's Protocols() and Definitions() for what
// TokenFinder answers: each visits every definition, keeps what matches and sorts the first 50.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/TokenDefinition.h"

namespace bench {

using Listing = std::span<const std::shared_ptr<Halvik::Dorrant::IP::TokenDefinition>>;
using Result = std::vector<std::shared_ptr<Halvik::Dorrant::IP::TokenDefinition>>;

// One match waiting to be ranked; a lower score comes first. The pointer refers to an element of
// the caller's listing, so matching copies no shared_ptr until FirstOf picks the winners, and the
// listing must outlive the vector.
struct Scored {
    unsigned score;
    const std::shared_ptr<Halvik::Dorrant::IP::TokenDefinition>* definition;
};

// The first `limit` by score, then designator, as shared definitions.
inline Result FirstOf(std::vector<Scored>& scored, std::size_t limit) {
    // Clamped because partial_sort's middle iterator must not pass the end. No matches, or a limit
    // of 0, gives an empty result.
    const auto count = static_cast<std::ptrdiff_t>(std::min(limit, scored.size()));
    // Orders just the first count entries and leaves the rest in unspecified order, so afterwards
    // a caller can rely on scored's size but not on its sequence. The designator breaks ties,
    // which keeps equal scores independent of the listing order.
    std::partial_sort(scored.begin(), scored.begin() + count, scored.end(),
                      [](const Scored& a, const Scored& b) {
                          if (a.score != b.score) return a.score < b.score;
                          return *(*a.definition)->Designator() < *(*b.definition)->Designator();
                      });
    Result out;
    for (std::ptrdiff_t i = 0; i < count; ++i)
        out.push_back(*scored[static_cast<std::size_t>(i)].definition);
    return out;
}

// Returns how many definitions matched, which can exceed what out holds. Every score is 0, so out
// is ordered by designator alone; an empty prefix matches everything.
inline std::size_t ScanComplete(Listing protocols, Listing fields, std::string_view prefix,
                                std::size_t limit, Result& out) {
    std::vector<Scored> matches;
    for (const Listing listing : {protocols, fields})
        for (const auto& definition : listing)
            if (definition->Designator()->starts_with(prefix)) matches.push_back({0, &definition});
    out = FirstOf(matches, limit);
    return matches.size();
}

// Folds ASCII letters only and ignores the locale; bytes of multi-byte characters pass through
// unchanged.
inline char Lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds text but not word, so word must be lower case already: a capital in it never matches. An
// empty word matches at once.
inline bool ContainsLower(std::string_view text, std::string_view word) noexcept {
    if (word.size() > text.size()) return false;
    // Tries each start where the whole word still fits: 5 bytes of text and a word of 3 give
    // starts 0, 1 and 2.
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < word.size() && Lower(text[at + i]) == word[i]) ++i;
        if (i == word.size()) return true;
    }
    return false;
}

inline bool StartsLower(std::string_view text, std::string_view word) noexcept {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Lower(text[i]) != word[i]) return false;
    return true;
}

// Bytes from 0x80 up count as part of a word, so the middle of a UTF-8 letter is not taken for a
// word boundary.
inline bool IsWordByte(char c) noexcept {
    const auto u = static_cast<unsigned char>(Lower(c));
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u >= 0x80;
}

// Whether text holds word (lower case, two bytes or more, word bytes only) as a run of word
// bytes of its own.
inline bool HasWholeWord(std::string_view text, std::string_view word) noexcept {
    if (word.size() < 2) return false;
    for (const char c : word)
        if (!IsWordByte(c)) return false;
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if ((at == 0 || !IsWordByte(text[at - 1])) &&
            (at + word.size() == text.size() || !IsWordByte(text[at + word.size()])) &&
            StartsLower(text.substr(at), word))
            return true;
    return false;
}

// Whether text's runs of word bytes are, as a set, the words.
inline bool WordsAre(std::string_view text, const std::vector<std::string>& words) noexcept {
    bool any = false;
    for (std::size_t at = 0; at < text.size();) {
        while (at < text.size() && !IsWordByte(text[at])) ++at;
        const std::size_t start = at;
        while (at < text.size() && IsWordByte(text[at])) ++at;
        if (at == start) break;
        const std::string_view run = text.substr(start, at - start);
        bool known = false;
        for (const auto& word : words)
            known = known || (word.size() == run.size() && StartsLower(run, word));
        if (!known) return false;
        any = true;
    }
    if (!any) return false;
    for (const auto& word : words)
        if (!HasWholeWord(text, word)) return false;
    return true;
}

// The finder's ranking: tier 0 a designator equal to a word, or the last component's words (or,
// for two words or more, the display name's) are the words; 1 the display name's are the one
// word; 2 each word a whole word of the last component or the display name; 3 the designator
// starts with a word; 4 a display-name word does; 5 the rest. Shorter designators first in tiers
// 0 to 2. words are lower case and distinct already.
inline Result ScanSearch(Listing protocols, Listing fields, const std::vector<std::string>& words,
                         std::size_t limit) {
    constexpr unsigned kTier = 1u << 20;
    std::vector<Scored> matches;
    for (const Listing listing : {protocols, fields}) {
        for (const auto& definition : listing) {
            const std::string_view designator = *definition->Designator();
            const std::string_view name =
                definition->DisplayName() ? std::string_view(*definition->DisplayName()) : "";
            bool all = true;
            for (const auto& word : words)
                all = all && (ContainsLower(designator, word) || ContainsLower(name, word));
            if (!all) continue;
            const std::string_view last = designator.substr(designator.rfind('.') + 1);
            unsigned tier = 5;
            bool equal = false, whole = !words.empty();
            for (const auto& word : words) {
                equal =
                    equal || (word.size() == designator.size() && StartsLower(designator, word));
                whole = whole && (HasWholeWord(last, word) || HasWholeWord(name, word));
            }
            if (equal || WordsAre(last, words) || (words.size() > 1 && WordsAre(name, words)))
                tier = 0;
            else if (WordsAre(name, words))
                tier = 1;
            else if (whole)
                tier = 2;
            for (const auto& word : words) {
                if (tier > 3 && StartsLower(designator, word)) tier = 3;
                for (std::size_t at = 0; tier > 4 && at < name.size(); ++at)
                    if ((at == 0 || !IsWordByte(name[at - 1])) &&
                        StartsLower(name.substr(at), word))
                        tier = 4;
            }
            const auto length = static_cast<unsigned>(designator.size());
            matches.push_back({tier * kTier + (tier <= 2 ? length : 0), &definition});
        }
    }
    return FirstOf(matches, limit);
}

// Optimal string alignment distance, or 3 once it must exceed 2.
inline unsigned BoundedDistance(std::string_view a, std::string_view b,
                                std::vector<unsigned>& rows) {
    constexpr unsigned kLimit = 2;
    // The lengths' difference is a lower bound on the distance, so such pairs are rejected before
    // the table is filled.
    if (a.size() > b.size() + kLimit || b.size() > a.size() + kLimit) return kLimit + 1;
    const std::size_t width = b.size() + 1;
    // The caller's buffer is reused from one definition to the next, which saves an allocation per
    // comparison. Cell (i, j) holds the distance between the first i bytes of a and the first j of
    // b.
    rows.assign((a.size() + 1) * width, 0);
    const auto at = [&](std::size_t i, std::size_t j) -> unsigned& { return rows[i * width + j]; };
    for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = static_cast<unsigned>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        at(i, 0) = static_cast<unsigned>(i);
        unsigned least = at(i, 0);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            unsigned value = std::min(
                {at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (a[i - 1] != b[j - 1])});
            // Swapping two neighbours costs one edit: "tcp" against "tpc" would be 2 by
            // substitutions, but at (3, 3) this takes at(1, 1) + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                value = std::min(value, at(i - 2, j - 2) + 1);
            at(i, j) = value;
            least = std::min(least, value);
        }
        // Stopping is sound although a swap reaches back two rows: a cell of 1 or less there would
        // have put a value of at most 2 in the row between.
        if (least > kLimit) return kLimit + 1;
    }
    return std::min(at(a.size(), b.size()), kLimit + 1);
}

inline Result ScanNear(Listing protocols, Listing fields, std::string_view text,
                       std::size_t limit) {
    std::vector<Scored> matches;
    std::vector<unsigned> rows;
    for (const Listing listing : {protocols, fields})
        for (const auto& definition : listing) {
            const unsigned distance = BoundedDistance(*definition->Designator(), text, rows);
            if (distance <= 2) matches.push_back({distance, &definition});
        }
    return FirstOf(matches, limit);
}

}  // namespace bench
