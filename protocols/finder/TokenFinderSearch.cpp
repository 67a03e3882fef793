// TokenFinder::Search. Each match gets a tier (TierOf); the answer is the first limit by tier,
// then (in tiers 0 to 2) shorter designator, then designator order. Tier 0 holds the designators
// equal to a word and tier 3 those starting with one: they lie in ranges of the designator order,
// one for each spelling of a word's letters in either case, found by binary search. Tiers 1 and 2
// and the rest of tier 0 need every word to be a plain word (letters, digits, non-ASCII bytes
// only, two bytes or more) held as a whole word: they come from the word index's posting lists
// (FinderWords.h). Tiers 4 and 5 come from a pass over the designator order that stops once tier
// 4 has all it may show.
#include <algorithm>
#include <array>
#include <span>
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

// Whether text holds word (folded already), a plain word, as a whole word: a run of word bytes
// equal to it.
bool HasWholeWord(std::string_view text, std::string_view word) noexcept {
    if (word.size() < 2) return false;  // a single letter or digit is too common to be a word
    for (const char c : word)
        if (!IsWordByte(c)) return false;
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if ((at == 0 || !IsWordByte(text[at - 1])) &&
            (at + word.size() == text.size() || !IsWordByte(text[at + word.size()])) &&
            StartsFolded(text.substr(at), word))
            return true;
    return false;
}

// Whether the runs of word bytes in text are, as a set, the words (distinct, folded); false for
// a text without a run.
bool WordsAre(std::string_view text, const std::vector<std::string>& words) noexcept {
    bool any = false;
    for (std::size_t at = 0; at < text.size();) {
        while (at < text.size() && !IsWordByte(text[at])) ++at;
        const std::size_t start = at;
        while (at < text.size() && IsWordByte(text[at])) ++at;
        if (at == start) break;
        const std::string_view run = text.substr(start, at - start);
        bool known = false;
        for (const auto& word : words)
            known = known || (word.size() == run.size() && StartsFolded(run, word));
        if (!known) return false;
        any = true;
    }
    if (!any) return false;
    for (const auto& word : words)
        if (!HasWholeWord(text, word)) return false;
    return true;
}

// The tier of a definition for the words (TokenFinder.h, Search), or -1 when some word is in
// neither text.
int TierOf(std::string_view designator, std::string_view name,
           const std::vector<std::string>& words) noexcept {
    if (words.empty()) return 5;  // every definition matches alike
    for (const auto& word : words)
        if (!ContainsFolded(designator, word) && !ContainsFolded(name, word)) return -1;
    const std::size_t dot = designator.rfind('.');
    const std::string_view last =
        dot == std::string_view::npos ? designator : designator.substr(dot + 1);
    for (const auto& word : words)
        if (word.size() == designator.size() && StartsFolded(designator, word)) return 0;
    if (WordsAre(last, words)) return 0;
    if (WordsAre(name, words)) return words.size() > 1 ? 0 : 1;
    bool whole = true;
    for (const auto& word : words)
        whole = whole && (HasWholeWord(last, word) || HasWholeWord(name, word));
    if (whole) return 2;
    for (const auto& word : words)
        if (StartsFolded(designator, word)) return 3;
    for (const auto& word : words)
        if (HasWordStarting(name, word)) return 4;
    return 5;
}

// A match: its tier, the length of its designator, its position in the listings, and when it
// was met (the designator order).
struct Ranked {
    int tier;
    std::size_t length;
    std::uint32_t position;
    std::size_t met;
};

// The first limit of matches by tier, then shorter designator, then the order they were met.
std::vector<std::shared_ptr<TokenDefinition>> Best(const internal::FinderIndex& index,
                                                   std::vector<Ranked>& matches,
                                                   std::size_t limit) {
    const auto less = [](const Ranked& a, const Ranked& b) {
        if (a.tier != b.tier) return a.tier < b.tier;
        if (a.length != b.length) return a.length < b.length;
        return a.met < b.met;
    };
    const std::size_t keep = std::min(limit, matches.size());
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(keep),
                      matches.end(), less);
    std::vector<std::shared_ptr<TokenDefinition>> found;
    found.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) found.push_back(index.Shared(matches[i].position));
    return found;
}

Ranked Rank(const internal::FinderIndex& index, std::uint32_t position, std::size_t met,
            const std::vector<std::string>& words) {
    const TokenDefinition& definition = index.At(position);
    const std::string_view designator = *definition.Designator();
    const auto& name = definition.DisplayName();
    // Shorter first in the tiers of whole words only; designator order alone in the others (and
    // without a word, where every definition matches alike).
    const int tier = TierOf(designator, name ? std::string_view(*name) : "", words);
    return {tier, tier >= 0 && tier <= 2 ? designator.size() : 0, position, met};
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

// Whether every word is a plain word: two bytes or more, all word bytes. Only then can a
// definition be in tiers 1 and 2, or in tier 0 but by a designator equal to a word.
bool AllPlainWords(const std::vector<std::string>& words) noexcept {
    for (const auto& word : words) {
        bool plain = word.size() >= 2;
        for (const char c : word) plain = plain && IsWordByte(c);
        if (!plain) return false;
    }
    return true;
}

// The matches of tiers 0 to 2 when every word is a plain word, from the word index: those that
// hold each word as a whole word of their last component or display name (the posting lists'
// intersection); tier 0 also holds the designators equal to a word, which need not hold the
// other words as whole words (`equal`, designator order). One word's posting list is in the
// answer's order already.
std::vector<std::shared_ptr<TokenDefinition>> WholeWordTiers(const internal::FinderIndex& index,
                                                             const std::vector<std::string>& words,
                                                             std::vector<Ranked>& equal,
                                                             std::size_t limit, bool fieldsOnly) {
    std::vector<std::shared_ptr<TokenDefinition>> found;
    const auto excluded = [&](std::uint32_t rank) {
        return fieldsOnly && index.IsProtocol(index.sorted[rank]);
    };
    if (words.size() == 1) {
        for (const std::uint32_t rank : index.Search().words.Find(words[0])) {
            if (found.size() == limit) break;
            if (!excluded(rank)) found.push_back(index.Shared(index.sorted[rank]));
        }
        return found;
    }
    std::vector<std::span<const std::uint32_t>> lists;
    lists.reserve(words.size());
    for (const auto& word : words) lists.push_back(index.Search().words.Find(word));
    std::sort(lists.begin(), lists.end(),
              [](const auto& a, const auto& b) { return a.size() < b.size(); });
    std::vector<std::uint32_t> candidates;
    for (const std::uint32_t rank : lists[0])
        if (!excluded(rank)) candidates.push_back(rank);
    std::vector<std::uint64_t> holds;
    for (std::size_t l = 1; l < lists.size() && !candidates.empty(); ++l) {
        holds.assign(index.sorted.size() / 64 + 1, 0);
        for (const std::uint32_t rank : lists[l])
            holds[rank / 64] |= std::uint64_t{1} << (rank % 64);
        std::erase_if(candidates, [&](std::uint32_t rank) {
            return ((holds[rank / 64] >> (rank % 64)) & 1) == 0;
        });
    }
    std::vector<Ranked> matches = std::move(equal);
    for (const std::uint32_t rank : candidates)
        matches.push_back(Rank(index, index.sorted[rank], rank, words));
    std::sort(matches.begin(), matches.end(),
              [](const Ranked& a, const Ranked& b) { return a.met < b.met; });
    matches.erase(std::unique(matches.begin(), matches.end(),
                              [](const Ranked& a, const Ranked& b) { return a.met == b.met; }),
                  matches.end());
    return Best(index, matches, limit);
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
    const internal::SearchIndex& search = index.Search();
    const auto passes = [&](std::size_t rank) {
        return (search.searchSignature[rank] & needed) == needed &&
               (search.searchPairs[rank] & pairs) == pairs;
    };
    const auto rankAt = [&](std::size_t rank) {
        if (!passes(rank)) return Ranked{-1, 0, 0, rank};
        return Rank(index, index.sorted[rank], rank, words);
    };
    // The candidates that pass the signatures wait in a ring while their definitions are
    // fetched: the listing's slot when they enter, the definition halfway through. take is
    // called for each in designator order, and answers whether to go on.
    const auto scan = [&](const auto& take) {
        CandidateRing ring;
        std::size_t scanned = 0;
        for (;;) {
            while (!ring.Full() && scanned < count) {
                const std::size_t rank = scanned++;
                if (!passes(rank) || excluded(rank)) continue;
                __builtin_prefetch(&index.Shared(index.sorted[rank]));
                ring.Push(static_cast<std::uint32_t>(rank));
                if (ring.Size() > CandidateRing::kHalf)
                    __builtin_prefetch(
                        index.Shared(index.sorted[ring.At(CandidateRing::kHalf)]).get());
            }
            if (ring.Empty() || !take(Rank(index, index.sorted[ring.Pop()], 0, words))) return;
        }
    };

    std::vector<Range> ranges;
    for (const auto& word : words) CaseRanges(index, word, 0, {0, count}, ranges);
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::vector<Ranked> equal;
    for (const Range& range : ranges)
        if (!excluded(range.begin)) {
            const Ranked match = rankAt(range.begin);
            if (match.tier == 0 &&
                (equal.empty() || equal.back().met != range.begin))  // ranges may share a begin
                equal.push_back(match);
        }
    found = AllPlainWords(words) ? WholeWordTiers(index, words, equal, limit, fieldsOnly)
                                 : Best(index, equal, limit);
    std::size_t from = 0;
    for (const Range& range : ranges) {
        for (std::size_t rank = std::max(from, range.begin);
             rank < range.end && found.size() < limit; ++rank)
            if (!excluded(rank) && rankAt(rank).tier == 3)
                found.push_back(index.Shared(index.sorted[rank]));
        from = std::max(from, range.end);
    }
    if (found.size() == limit) return found;
    // Tiers 4 and 5 each keep their first `room` in designator order; once tier 4 has them,
    // nothing later can enter the answer.
    const std::size_t room = limit - found.size();
    std::array<std::vector<std::uint32_t>, 2> ranked;
    scan([&](const Ranked& match) {
        if (match.tier >= 4) {
            auto& list = ranked[static_cast<std::size_t>(match.tier - 4)];
            if (list.size() < room) list.push_back(match.position);
        }
        return ranked[0].size() < room;
    });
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
// entries, or of the protocol's fields, each passed over on its letter signature first; ties
// keep designator order.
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
    const internal::SearchIndex& search = index.Search();
    std::vector<std::uint32_t> candidates;
    const auto consider = [&](std::uint32_t position) {
        if ((search.positionSignature[position] & needed) == needed) candidates.push_back(position);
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
    // Designator order breaks ties.
    std::sort(candidates.begin(), candidates.end(), [&](std::uint32_t a, std::uint32_t b) {
        return index.DesignatorAt(a) < index.DesignatorAt(b);
    });
    std::vector<Ranked> matches;
    for (std::size_t met = 0; met < candidates.size(); ++met) {
        const Ranked match = Rank(index, candidates[met], met, words);
        if (match.tier >= 0) matches.push_back(match);
    }
    return Best(index, matches, limit);
}

}  // namespace Halvik::Dorrant::IP
