// TokenFinder::Search in two steps. The first rank, designators that start with a word, lies in
// ranges of the designator order: one for each spelling of the word's letters in either case that
// the catalogue holds, found by binary search. The other two come from a pass over the designator
// order that reads a definition only when its letter signature holds every letter of the words,
// and that stops once the second rank has all it may show.
#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "finder/TokenFinder.h"
#include "finder/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP {

namespace {

unsigned char Fold(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
}

bool IsSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsWordByte(char c) noexcept {
    const unsigned char folded = Fold(c);
    return (folded >= 'a' && folded <= 'z') || (folded >= '0' && folded <= '9') || folded >= 0x80;
}

// Whether text starts with word, which is folded already.
bool StartsFolded(std::string_view text, std::string_view word) noexcept {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Fold(text[i]) != static_cast<unsigned char>(word[i])) return false;
    return true;
}

bool ContainsFolded(std::string_view text, std::string_view word) noexcept {
    if (word.size() > text.size()) return false;
    const auto first = static_cast<unsigned char>(word[0]);
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if (Fold(text[at]) == first && StartsFolded(text.substr(at), word)) return true;
    return false;
}

bool HasWordStarting(std::string_view name, std::string_view word) noexcept {
    for (std::size_t at = 0; at + word.size() <= name.size(); ++at)
        if ((at == 0 || !IsWordByte(name[at - 1])) && StartsFolded(name.substr(at), word))
            return true;
    return false;
}

std::vector<std::string> FoldedWords(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        while (at < text.size() && IsSpace(text[at])) ++at;
        const std::size_t start = at;
        while (at < text.size() && !IsSpace(text[at])) ++at;
        if (at == start) break;
        std::string word;
        word.reserve(at - start);
        for (std::size_t i = start; i < at; ++i) word.push_back(static_cast<char>(Fold(text[i])));
        words.push_back(std::move(word));
    }
    // A word given more than once counts once.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

// 0: the designator starts with a word; 1: a display-name word does; 2: neither. -1: some word is
// in neither text.
int RankOf(std::string_view designator, std::string_view name,
           const std::vector<std::string>& words) noexcept {
    for (const auto& word : words)
        if (!ContainsFolded(designator, word) && !ContainsFolded(name, word)) return -1;
    for (const auto& word : words)
        if (StartsFolded(designator, word)) return 0;
    for (const auto& word : words)
        if (HasWordStarting(name, word)) return 1;
    return 2;
}

struct Range {
    std::size_t begin;
    std::size_t end;
};

// The ranges of ranks whose designators start with word (folded) in any case of its letters.
void CaseRanges(const internal::FinderIndex& index, std::string_view word, std::size_t depth,
                Range range, std::vector<Range>& out) {
    if (range.begin == range.end) return;
    if (depth == word.size()) {
        out.push_back(range);
        return;
    }
    const auto byteAt = [&](std::size_t rank) {
        const std::string_view designator = index.DesignatorAt(index.sorted[rank]);
        return designator.size() > depth
                   ? static_cast<int>(static_cast<unsigned char>(designator[depth]))
                   : -1;
    };
    const auto lower = static_cast<unsigned char>(word[depth]);
    const std::array<unsigned char, 2> spellings = {
        static_cast<unsigned char>(lower >= 'a' && lower <= 'z' ? lower - ('a' - 'A') : lower),
        lower};
    for (std::size_t s = spellings[0] == spellings[1] ? 1 : 0; s < 2; ++s) {
        const int wanted = spellings[s];
        std::size_t low = range.begin, high = range.end;
        while (low < high) {  // first rank whose byte is not below wanted
            const std::size_t mid = low + (high - low) / 2;
            if (byteAt(mid) < wanted)
                low = mid + 1;
            else
                high = mid;
        }
        std::size_t stop = low, top = range.end;
        while (stop < top) {  // first rank whose byte is above wanted
            const std::size_t mid = stop + (top - stop) / 2;
            if (byteAt(mid) <= wanted)
                stop = mid + 1;
            else
                top = mid;
        }
        CaseRanges(index, word, depth + 1, {low, stop}, out);
    }
}

// A small queue of candidate ranks.
class CandidateRing {
  public:
    static constexpr std::size_t kSize = 16;
    static constexpr std::size_t kHalf = kSize / 2;

    bool Empty() const noexcept { return mHead == mTail; }
    bool Full() const noexcept { return mTail - mHead == kSize; }
    std::size_t Size() const noexcept { return mTail - mHead; }
    void Push(std::uint32_t rank) noexcept { mRanks[mTail++ % kSize] = rank; }
    std::uint32_t Pop() noexcept { return mRanks[mHead++ % kSize]; }
    // The candidate `back` places before the newest.
    std::uint32_t At(std::size_t back) const noexcept { return mRanks[(mTail - 1 - back) % kSize]; }

  private:
    std::array<std::uint32_t, kSize> mRanks{};
    std::size_t mHead = 0;
    std::size_t mTail = 0;
};

// The first `room` of positions in designator order, in that order.
void FirstInOrder(const internal::FinderIndex& index, std::vector<std::uint32_t>& positions,
                  std::size_t room) {
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
        return index.DesignatorAt(a) < index.DesignatorAt(b);
    };
    if (positions.size() > room) {
        std::nth_element(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(room),
                         positions.end(), less);
        positions.resize(room);
    }
    std::sort(positions.begin(), positions.end(), less);
}

// Search over every entry, or (fieldsOnly) the field entries. limit is above 0.
std::vector<std::shared_ptr<TokenDefinition>> SearchEntries(const internal::FinderIndex& index,
                                                            std::string_view text,
                                                            std::size_t limit, bool fieldsOnly) {
    std::vector<std::shared_ptr<TokenDefinition>> found;
    const std::vector<std::string> words = FoldedWords(text);
    const std::size_t count = index.sorted.size();
    const auto excluded = [&](std::size_t rank) {
        return fieldsOnly && index.IsProtocol(index.sorted[rank]);
    };
    if (words.empty()) {
        for (std::size_t rank = 0; rank < count && found.size() < limit; ++rank)
            if (!excluded(rank)) found.push_back(index.Shared(index.sorted[rank]));
        return found;
    }
    std::uint32_t needed = 0;
    std::uint64_t pairs = 0;
    for (const auto& word : words) {
        needed |= internal::SignatureOf(word);
        pairs |= internal::PairSignatureOf(word);
    }
    const auto passes = [&](std::size_t rank) {
        return (index.searchSignature[rank] & needed) == needed &&
               (index.searchPairs[rank] & pairs) == pairs;
    };
    const auto rankOf = [&](std::size_t rank) {
        if (!passes(rank)) return -1;
        const TokenDefinition& definition = index.At(index.sorted[rank]);
        const auto& name = definition.DisplayName();
        return RankOf(*definition.Designator(), name ? std::string_view(*name) : "", words);
    };

    // The first rank, in designator order: the ranges of all words merged.
    std::vector<Range> ranges;
    for (const auto& word : words) CaseRanges(index, word, 0, {0, count}, ranges);
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::size_t from = 0;
    for (const Range& range : ranges) {
        for (std::size_t rank = std::max(from, range.begin);
             rank < range.end && found.size() < limit; ++rank)
            if (!excluded(rank) && rankOf(rank) == 0)
                found.push_back(index.Shared(index.sorted[rank]));
        from = std::max(from, range.end);
    }
    if (found.size() == limit) return found;

    // The other two: each keeps its first `room` in designator order; once the second has them,
    // nothing later can enter the answer.
    const std::size_t room = limit - found.size();
    // The candidates that pass the signature wait in a ring while their definitions are fetched:
    // the listing's slot when they enter, the definition halfway through.
    std::array<std::vector<std::uint32_t>, 2> ranked;
    CandidateRing ring;
    std::size_t scanned = 0;
    while (ranked[0].size() < room) {
        while (!ring.Full() && scanned < count) {
            const std::size_t rank = scanned++;
            if (!passes(rank) || excluded(rank)) continue;
            __builtin_prefetch(&index.Shared(index.sorted[rank]));
            ring.Push(static_cast<std::uint32_t>(rank));
            if (ring.Size() > CandidateRing::kHalf)
                __builtin_prefetch(index.Shared(index.sorted[ring.At(CandidateRing::kHalf)]).get());
        }
        if (ring.Empty()) break;
        const std::uint32_t rank = ring.Pop();
        const int tier = rankOf(rank);
        if (tier <= 0) continue;
        auto& list = ranked[static_cast<std::size_t>(tier - 1)];
        if (list.size() < room) list.push_back(index.sorted[rank]);
    }
    for (const auto& list : ranked) {
        for (const std::uint32_t position : list) {
            if (found.size() == limit) return found;
            found.push_back(index.Shared(position));
        }
    }
    return found;
}

}  // namespace

std::vector<std::shared_ptr<TokenDefinition>> TokenFinder::Search(
    std::optional<std::string_view> text, std::size_t limit) const {
    if (!text || limit == 0) return {};
    return SearchEntries(Index(), *text, limit, false);
}

// Kind::Protocol and search within a protocol look at few definitions: those of the protocol
// entries, or of the protocol's fields, each passed over on its letter signature first; each
// rank then keeps its first in designator order.
std::vector<std::shared_ptr<TokenDefinition>> TokenFinder::Search(
    std::optional<std::string_view> text, std::size_t limit, Kind kind,
    std::optional<std::string_view> within) const {
    if (kind == Kind::Any && !within) return Search(text, limit);
    std::vector<std::shared_ptr<TokenDefinition>> found;
    if (!text || limit == 0) return found;
    const auto& index = Index();
    if (kind == Kind::Field && !within) return SearchEntries(index, *text, limit, true);
    if (within && kind == Kind::Protocol) return found;
    const std::vector<std::string> words = FoldedWords(*text);
    std::uint32_t needed = 0;
    for (const auto& word : words) needed |= internal::SignatureOf(word);
    std::array<std::vector<std::uint32_t>, 3> ranked;
    const auto consider = [&](std::uint32_t position) {
        if ((index.positionSignature[position] & needed) != needed) return;
        const TokenDefinition& definition = index.At(position);
        const auto& name = definition.DisplayName();
        const int rank =
            RankOf(*definition.Designator(), name ? std::string_view(*name) : "", words);
        if (rank >= 0) ranked[static_cast<std::size_t>(rank)].push_back(position);
    };
    if (within) {
        const auto fields = FieldsAt(index, index.FindProtocol(*within));
        if (fields.empty()) return found;
        const auto protocolCount = static_cast<std::uint32_t>(index.protocols.size());
        for (const Fields::Run* run = fields.mFirstRun; run <= fields.mLastRun; ++run)
            for (std::uint32_t f = run->begin; f < run->begin + run->count; ++f)
                if (index.IsEntry(protocolCount + f)) consider(protocolCount + f);
    } else {
        for (const std::uint32_t position : index.protocolSorted) consider(position);
    }
    for (auto& list : ranked) {
        FirstInOrder(index, list, limit - found.size());
        for (const std::uint32_t position : list) found.push_back(index.Shared(position));
        if (found.size() == limit) break;
    }
    return found;
}

}  // namespace Halvik::Dorrant::IP
