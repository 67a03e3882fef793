/*
 * Builds a table from folded words to the ranked entries that hold them, and looks words up in it.
 * FinderWordsBuilder::Add splits an entry's texts with FoldedRuns, numbers the words through
 * FinderWords::Add and collects one Posting per word and entry. Finish moves the word table into
 * the result, turns positions into ranks, then groups and sorts the postings. Find depends on that
 * step, which fills postingStart, and compares bytes as they stand, so its argument must already
 * be folded.
 */
#include "finder/detail/FinderWords.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "finder/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP::internal {

namespace {

// By byte: whether it is a word byte, and the byte folded when it is (0 when it is not).
struct WordBytes {
    std::array<bool, 256> word{};
    std::array<unsigned char, 256> folded{};
    constexpr WordBytes() {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const unsigned lower = (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
            // Bytes from 0x80 up are word bytes and stay as they are, so a UTF-8 character of
            // several bytes is not split.
            word[byte] =
                (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower >= 0x80;
            folded[byte] = word[byte] ? static_cast<unsigned char>(lower) : 0;
        }
    }
};
constexpr WordBytes kWordBytes{};

// A run of word bytes, folded, in FoldedRuns::text.
struct Run {
    std::uint32_t at;
    std::uint32_t size;
};

// The runs of word bytes of a text, folded, in order (repeats included), in buffers kept from
// one text to the next.
struct FoldedRuns {
    std::string text;
    std::vector<Run> runs;

    void Read(std::string_view from) {
        // Folding writes at most one byte for each byte read, so this size is enough to write
        // through out; the end of Read trims the rest.
        text.resize(from.size());
        runs.clear();
        char* out = text.data();
        std::uint32_t written = 0;
        for (std::size_t at = 0; at < from.size();) {
            while (at < from.size() && !kWordBytes.word[static_cast<unsigned char>(from[at])]) ++at;
            const auto start = written;
            for (; at < from.size(); ++at) {
                const unsigned char folded =
                    kWordBytes.folded[static_cast<unsigned char>(from[at])];
                // No word byte folds to 0, so one lookup both folds the byte and finds the run's
                // end.
                if (folded == 0) break;
                out[written++] = static_cast<char>(folded);
            }
            // Nothing written means the skip above reached the end of the text, so trailing
            // separators make no empty run.
            if (written == start) break;
            runs.push_back({start, written - start});
        }
        text.resize(written);
    }
    // The view points into text, so it holds only until the next Read.
    std::string_view At(const Run& run) const noexcept {
        return std::string_view(text).substr(run.at, run.size);
    }
    // Whether every run is word, and there is one.
    bool AllAre(std::string_view word) const noexcept {
        if (runs.empty()) return false;
        for (const Run& run : runs)
            if (At(run) != word) return false;
        return true;
    }
};

struct Posting {
    std::uint32_t word;
    std::uint64_t key;  // class, designator length, rank
};

}  // namespace

// Probes linearly from the hash. There must be at least one slot, or the mask wraps around, and
// one of them empty, or the search for an absent word does not end.
std::size_t FinderWords::SlotOf(std::string_view word) const noexcept {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(word)&mask;; slot = (slot + 1) & mask)
        if (slots[slot] == 0 || Word(slots[slot] - 1) == word) return slot;
}

std::uint32_t FinderWords::Add(std::string_view word) {
    // Keeps the table at most half full: with 1024 slots and 512 words held, the next call doubles
    // it, even for a repeated word. The mask changes with the size, so the held words are all
    // placed again.
    if ((std::size_t{Count()} + 1) * 2 > slots.size()) {
        std::vector<std::uint32_t> held(std::max<std::size_t>(1024, slots.size() * 2), 0);
        held.swap(slots);
        for (std::uint32_t w = 0; w < Count(); ++w) slots[SlotOf(Word(w))] = w + 1;
    }
    const std::size_t slot = SlotOf(word);
    if (slots[slot] != 0) return slots[slot] - 1;
    if (wordStart.empty()) wordStart.push_back(0);
    text.insert(text.end(), word.begin(), word.end());
    wordStart.push_back(static_cast<std::uint32_t>(text.size()));
    // Count() already includes the new word, so this is its number plus one, which leaves 0 for
    // empty slots.
    slots[slot] = Count();
    return Count() - 1;
}

std::span<const std::uint32_t> FinderWords::Find(std::string_view word) const noexcept {
    if (slots.empty()) return {};
    const std::uint32_t held = slots[SlotOf(word)];
    if (held == 0) return {};
    return std::span<const std::uint32_t>(postings).subspan(
        postingStart[held - 1], postingStart[held] - postingStart[held - 1]);
}

std::size_t FinderWords::Bytes() const noexcept {
    return text.capacity() +
           (wordStart.capacity() + postingStart.capacity() + postings.capacity()) *
               sizeof(std::uint32_t);
}

struct FinderWordsBuilder::Parts {
    FinderWords table;
    std::vector<Posting> found;
    FoldedRuns last, name;
    std::vector<std::uint32_t> mine;
};

FinderWordsBuilder::FinderWordsBuilder(std::size_t entries) : mParts(std::make_unique<Parts>()) {
    mParts->found.reserve(entries * 4);
}

FinderWordsBuilder::~FinderWordsBuilder() = default;

void FinderWordsBuilder::Add(std::uint32_t position, std::string_view designator,
                             std::string_view displayName) {
    Parts& p = *mParts;
    const std::size_t dot = designator.rfind('.');
    p.last.Read(dot == std::string_view::npos ? designator : designator.substr(dot + 1));
    p.name.Read(displayName);
    constexpr std::uint64_t kLongest = std::numeric_limits<std::uint32_t>::max() >> 2;
    // Capped at 30 bits, so that a huge length cannot spill into the class bits of the key.
    const std::uint64_t length = std::min<std::uint64_t>(designator.size(), kLongest);
    p.mine.clear();
    for (const FoldedRuns* runs : {&p.last, &p.name})
        for (const Run& run : runs->runs) {
            // Short runs get no posting but still count in AllAre: a display name "Foo 2" is not
            // foo alone.
            if (run.size < 2) continue;
            const std::string_view word = runs->At(run);
            const std::uint32_t id = p.table.Add(word);
            // A word met in both texts is posted once; its class is judged on both, so it does not
            // depend on which run came first.
            if (std::find(p.mine.begin(), p.mine.end(), id) != p.mine.end()) continue;
            p.mine.push_back(id);
            const unsigned kind = p.last.AllAre(word)   ? FinderWords::kLastIsWord
                                  : p.name.AllAre(word) ? FinderWords::kNameIsWord
                                                        : FinderWords::kHasWord;
            // Class in the top two bits, length in the next 30, position in the low 32, so
            // comparing integers compares class first, then length. Class 1 with length 20 sorts
            // after class 0 with length 90.
            p.found.push_back({id, std::uint64_t{kind} << 62 | length << 32 | position});
        }
}

void FinderWordsBuilder::Finish(const FinderIndex& index, FinderWords& words) {
    Parts& p = *mParts;
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    // Positions absent from sorted keep kNone, and their postings are dropped below.
    std::vector<std::uint32_t> rankOf(index.protocols.size() + index.fields.size(), kNone);
    for (std::size_t rank = 0; rank < index.sorted.size(); ++rank)
        rankOf[index.sorted[rank]] = static_cast<std::uint32_t>(rank);
    words.text = std::move(p.table.text);
    words.wordStart = std::move(p.table.wordStart);
    words.slots = std::move(p.table.slots);
    words.text.shrink_to_fit();
    words.wordStart.shrink_to_fit();
    const std::uint32_t count = words.Count();
    // Grouped by word, then each group in key order; the entries only (a designator listed
    // twice is one entry), their positions made ranks.
    constexpr std::uint64_t kLow = std::numeric_limits<std::uint32_t>::max();
    std::erase_if(p.found, [&](Posting& posting) {
        const std::uint32_t rank = rankOf[static_cast<std::uint32_t>(posting.key)];
        posting.key = (posting.key & ~kLow) | rank;
        return rank == kNone;
    });
    words.postingStart.assign(count + 1, 0);
    // Counted one place up, so that the running sum gives starts: counts 2, 0, 3 become 0, 2, 2,
    // 5.
    for (const Posting& posting : p.found) ++words.postingStart[posting.word + 1];
    for (std::uint32_t w = 0; w < count; ++w) words.postingStart[w + 1] += words.postingStart[w];
    std::vector<std::uint64_t> keys(p.found.size());
    {
        // A copy to advance while placing, as postingStart itself must keep the starts.
        std::vector<std::uint32_t> next(words.postingStart.begin(), words.postingStart.end() - 1);
        for (const Posting& posting : p.found) keys[next[posting.word]++] = posting.key;
    }
    // Frees the collected postings before the last allocation. p dangles from here on, and the
    // builder cannot be used again.
    mParts.reset();
    for (std::uint32_t w = 0; w < count; ++w)
        std::sort(keys.begin() + words.postingStart[w], keys.begin() + words.postingStart[w + 1]);
    // Once sorted, the keys are cut to their low halves, the ranks.
    words.postings.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        words.postings[i] = static_cast<std::uint32_t>(keys[i]);
}

}  // namespace Halvik::Dorrant::IP::internal
