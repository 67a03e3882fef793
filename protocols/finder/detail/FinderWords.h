// The whole words of a finder's entries: for each word, the entries that hold it as a whole word
// of the last component of their designator or of their display name, in the order Search ranks
// them when it is the only word asked for.
//
// A word is a run of ASCII letters, digits and non-ASCII bytes (letters folded to lower case),
// two bytes or more; a single letter or digit is not a word. An entry's words are those of its
// last component (the designator after its last '.') and of its display name, each once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Halvik::Dorrant::IP::internal {

struct FinderIndex;

struct FinderWords {
    // Posting classes, the first key of a posting list's order.
    static constexpr unsigned kLastIsWord = 0;  // the last component's words are this word alone
    static constexpr unsigned kNameIsWord = 1;  // else the display name's words are
    static constexpr unsigned kHasWord = 2;     // else the word is one of several

    // The distinct words, folded, in byte order: word w is text[wordStart[w], wordStart[w + 1]).
    std::string text;
    std::vector<std::uint32_t> wordStart;
    // The ranks (in FinderIndex::sorted) that hold word w: postings[postingStart[w],
    // postingStart[w + 1]), by class, then designator length, then rank.
    std::vector<std::uint32_t> postingStart;
    std::vector<std::uint32_t> postings;

    // The posting list of word (folded), empty when no entry holds it.
    std::span<const std::uint32_t> Find(std::string_view word) const noexcept;
    // The bytes the word index takes.
    std::size_t Bytes() const noexcept;
};

// Builds index.words from index.sorted. Throws std::bad_alloc when memory runs out.
void BuildFinderWords(FinderIndex& index);

}  // namespace Halvik::Dorrant::IP::internal
