// The whole words of a finder's entries: for each word, the entries that hold it as a whole word
// of the last component of their designator or of their display name, in the order Search ranks
// them when it is the only word asked for.
//
// A word is a run of ASCII letters, digits and non-ASCII bytes (letters folded to lower case),
// two bytes or more; a single letter or digit is not a word. An entry's words are those of its
// last component (the designator after its last '.') and of its display name, each once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace Halvik::Dorrant::IP::internal {

struct FinderIndex;

struct FinderWords {
    // Posting classes, the first key of a posting list's order.
    static constexpr unsigned kLastIsWord = 0;  // the last component's words are this word alone
    static constexpr unsigned kNameIsWord = 1;  // else the display name's words are
    static constexpr unsigned kHasWord = 2;     // else the word is one of several

    // The distinct words, folded, in the order first met: word w is text[wordStart[w],
    // wordStart[w + 1]). slots is a table of open addressing on their hash: word + 1, 0 for an
    // empty slot; its size a power of two, at least twice the words.
    std::vector<char> text;                // (a vector: the empty index is constant-initialised)
    std::vector<std::uint32_t> wordStart;  // empty when there is no word
    std::vector<std::uint32_t> slots;
    // The ranks (in FinderIndex::sorted) that hold word w: postings[postingStart[w],
    // postingStart[w + 1]), by class, then designator length, then rank.
    std::vector<std::uint32_t> postingStart;
    std::vector<std::uint32_t> postings;

    // The posting list of word (folded), empty when no entry holds it.
    std::span<const std::uint32_t> Find(std::string_view word) const noexcept;
    // The bytes the word index takes.
    std::size_t Bytes() const noexcept;

    // The number of word, added when it is new (while building).
    std::uint32_t Add(std::string_view word);
    std::string_view Word(std::uint32_t w) const noexcept {
        return {text.data() + wordStart[w], wordStart[w + 1] - wordStart[w]};
    }
    std::uint32_t Count() const noexcept {
        return wordStart.empty() ? 0 : static_cast<std::uint32_t>(wordStart.size() - 1);
    }

  private:
    // The slot of word, or of the empty slot where it would go.
    std::size_t SlotOf(std::string_view word) const noexcept;
};

// Builds a FinderIndex::words: Add each definition of the listings, then Finish once the index's
// `sorted` is known. Throws std::bad_alloc when memory runs out.
class FinderWordsBuilder {
  public:
    explicit FinderWordsBuilder(std::size_t entries);
    ~FinderWordsBuilder();
    FinderWordsBuilder(const FinderWordsBuilder&) = delete;
    FinderWordsBuilder& operator=(const FinderWordsBuilder&) = delete;

    void Add(std::uint32_t position, std::string_view designator, std::string_view displayName);
    void Finish(const FinderIndex& index, FinderWords& words);

  private:
    struct Parts;
    std::unique_ptr<Parts> mParts;
};

}  // namespace Halvik::Dorrant::IP::internal
