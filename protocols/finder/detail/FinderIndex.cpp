// Building a TokenFinder's index: one pass over the definitions in the model's order, then a sort
// of their designators sixteen bytes at a time that yields the shared prefix of neighbours on the
// way, and arrays derived from the sorted order without reading a text again.
#include "finder/detail/FinderIndex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "internal/DesignatorHash.h"

namespace Halvik::Dorrant::IP::internal {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;
constexpr unsigned kSaturated = 255;

struct Item {
    // Sixteen bytes of the designator from the depth being sorted, big-endian.
    std::uint64_t key;
    std::uint64_t key2;
    const char* text;
    std::uint32_t length;
    std::uint32_t position;
};

// Eight bytes of text from depth, first byte highest, zeros past the end: keys order as the
// bytes do.
std::uint64_t KeyAt(const char* text, std::uint32_t length, std::uint32_t depth,
                    bool fold = false) noexcept {
    if (depth >= length) return 0;
    std::array<unsigned char, 8> bytes{};
    const std::size_t count = std::min<std::size_t>(8, length - depth);
    std::memcpy(bytes.data(), text + depth, count);
    if (fold)
        for (std::size_t i = 0; i < count; ++i)
            if (bytes[i] >= 'A' && bytes[i] <= 'Z')
                bytes[i] = static_cast<unsigned char>(bytes[i] + 32);
    std::uint64_t key = 0;
    std::memcpy(&key, bytes.data(), 8);
    if constexpr (std::endian::native == std::endian::little) key = __builtin_bswap64(key);
    return key;
}

std::uint8_t Saturate(std::size_t bytes) noexcept {
    return static_cast<std::uint8_t>(std::min<std::size_t>(bytes, kSaturated));
}

class Sorter {
  public:
    // With fold, keys are read with ASCII letters lower-cased (and must have been made so).
    Sorter(std::vector<Item>& items, std::vector<std::uint8_t>& shared, std::size_t protocolCount,
           bool fold = false)
        : mItems(items), mShared(shared), mProtocolCount(protocolCount), mFold(fold) {}

    // Sorts items [begin, end), which share their first depth bytes and whose keys are read at
    // depth, and sets mShared[i] for begin < i < end to the bytes item i shares with item i - 1.
    // Equal designators end up side by side, a field before a protocol.
    void Sort(std::size_t begin, std::size_t end, std::uint32_t depth) {
        const auto at = [&](std::size_t i) {
            return mItems.begin() + static_cast<std::ptrdiff_t>(i);
        };
        std::sort(at(begin), at(end), [](const Item& a, const Item& b) {
            return a.key != b.key ? a.key < b.key : a.key2 < b.key2;
        });
        std::uint64_t previousKey = 0,
                      previousKey2 = 0;  // of the run before, as read at this depth
        for (std::size_t run = begin; run < end;) {
            const std::uint64_t key = mItems[run].key, key2 = mItems[run].key2;
            std::size_t runEnd = run + 1;
            while (runEnd < end && mItems[runEnd].key == key && mItems[runEnd].key2 == key2)
                ++runEnd;
            if (run > begin) {
                mShared[run] = Saturate(
                    key != previousKey
                        ? depth + static_cast<unsigned>(std::countl_zero(previousKey ^ key)) / 8
                        : depth + 8 +
                              static_cast<unsigned>(std::countl_zero(previousKey2 ^ key2)) / 8);
            }
            previousKey = key;
            previousKey2 = key2;
            if (runEnd - run > 1) SortRun(run, runEnd, depth);  // reads the run's keys deeper
            run = runEnd;
        }
    }

  private:
    // A run of equal keys: those that end within these sixteen bytes first, shortest first, then
    // the rest sorted on from the next sixteen bytes.
    void SortRun(std::size_t run, std::size_t runEnd, std::uint32_t depth) {
        const auto at = [&](std::size_t i) {
            return mItems.begin() + static_cast<std::ptrdiff_t>(i);
        };
        const std::size_t protocols = mProtocolCount;
        const auto ending = std::partition(
            at(run), at(runEnd), [&](const Item& item) { return item.length <= depth + 16; });
        const auto mid = static_cast<std::size_t>(ending - mItems.begin());
        std::sort(at(run), ending, [protocols](const Item& a, const Item& b) {
            if (a.length != b.length) return a.length < b.length;
            return (a.position >= protocols) > (b.position >= protocols);
        });
        for (std::size_t i = run + 1; i <= mid && i < runEnd; ++i)
            mShared[i] = Saturate(mItems[i - 1].length);
        if (runEnd - mid > 1) {
            for (std::size_t i = mid; i < runEnd; ++i) {
                Item& item = mItems[i];
                item.key = KeyAt(item.text, item.length, depth + 16, mFold);
                item.key2 = KeyAt(item.text, item.length, depth + 24, mFold);
            }
            Sort(mid, runEnd, depth + 16);
        }
    }

    std::vector<Item>& mItems;
    std::vector<std::uint8_t>& mShared;
    std::size_t mProtocolCount;
    bool mFold;
};

char FoldByte(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a orders before b when folded, ties by designator.
bool FoldedLess(std::string_view a, std::string_view b) noexcept {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(FoldByte(a[i]));
        const auto y = static_cast<unsigned char>(FoldByte(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// Checked only for neighbours that share their whole length when folded (as far as the
// saturated count tells).
bool FoldedEqual(std::string_view a, std::string_view b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return FoldByte(x) == FoldByte(y); });
}

// The folded order of the entries, from their items in designator order.
// items hold every definition with a designator, in the model's order, with folded keys; those
// that are not entries are dropped after the sort.
void BuildFoldedOrder(const FinderIndex& index, CompletionIndex& out, std::vector<Item> items) {
    std::vector<std::uint8_t> shared(items.size(), 0);
    Sorter(items, shared, index.protocols.size(), true).Sort(0, items.size(), 0);
    std::size_t kept = 0;
    unsigned least = kSaturated;  // shared by the last kept item and this one
    for (std::size_t i = 0; i < items.size(); ++i) {
        least = std::min<unsigned>(least, shared[i]);
        if (!index.IsEntry(items[i].position)) continue;
        shared[kept] = static_cast<std::uint8_t>(least);
        items[kept++] = items[i];
        least = kSaturated;
    }
    items.resize(kept);
    // Designators equal when folded stand together: order them by designator.
    for (std::size_t run = 0; run < items.size();) {
        std::size_t end = run + 1;
        while (end < items.size() && items[end].length == items[run].length &&
               shared[end] == Saturate(items[run].length) &&
               FoldedEqual(std::string_view(items[run].text, items[run].length),
                           std::string_view(items[end].text, items[end].length)))
            ++end;
        if (end - run > 1)
            std::sort(
                items.begin() + static_cast<std::ptrdiff_t>(run),
                items.begin() + static_cast<std::ptrdiff_t>(end), [](const Item& a, const Item& b) {
                    return std::string_view(a.text, a.length) < std::string_view(b.text, b.length);
                });
        run = end;
    }
    out.folded.resize(items.size());
    for (std::size_t rank = 0; rank < items.size(); ++rank) {
        out.folded[rank] = items[rank].position;
        if (index.IsProtocol(items[rank].position))
            out.protocolFoldedRanks.push_back(static_cast<std::uint32_t>(rank));
    }
}

DefinitionSpan Listing(IEnumerableOf<TokenDefinition>* listing,
                       std::vector<std::shared_ptr<TokenDefinition>>& owned) {
    if (!listing) return {};
    if (const auto span = listing->Contiguous(); !span.empty()) return span;
    for (const auto& definition : *listing) owned.push_back(definition);
    return owned;
}

std::size_t TableSlot(std::string_view designator, std::size_t mask) noexcept {
    const std::uint64_t hash = HashDesignator(designator);
    return static_cast<std::size_t>(hash ^ (hash >> 32)) & mask;
}

void BuildProtocolTable(FinderIndex& index) {
    std::size_t capacity = 2;
    while (capacity < 2 * index.protocols.size()) capacity *= 2;
    index.protocolTable.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::uint32_t p = 0; p < index.protocols.size(); ++p) {
        const auto& protocol = index.protocols[p];
        if (!protocol || !protocol->Designator() ||
            index.FindProtocol(*protocol->Designator()) >= 0)
            continue;
        std::size_t slot = TableSlot(*protocol->Designator(), mask);
        while (index.protocolTable[slot] != 0) slot = (slot + 1) & mask;
        index.protocolTable[slot] = p + 1;
    }
}

void BuildRankTable(FinderIndex& index, const std::vector<std::string_view>& texts) {
    std::size_t capacity = 2;
    while (capacity < 2 * texts.size()) capacity *= 2;
    index.rankTable.assign(capacity, {0, 0});
    const std::size_t mask = capacity - 1;
    for (std::uint32_t rank = 0; rank < texts.size(); ++rank) {
        const std::uint64_t hash = HashDesignator(texts[rank]);
        std::size_t slot = static_cast<std::size_t>(hash ^ (hash >> 32)) & mask;
        while (index.rankTable[slot].rank != 0) slot = (slot + 1) & mask;
        index.rankTable[slot] = {rank + 1, static_cast<std::uint32_t>(hash >> 32)};
    }
}

// The protocol that scopes a field, kNone for none of these protocols; consecutive fields mostly
// share it.
class Owners {
  public:
    explicit Owners(const FinderIndex& index) noexcept : mIndex(index) {}
    std::uint32_t Of(const TokenDefinition& field) noexcept {
        const TokenDefinition* scope = field.Scope().get();
        if (scope != mLastScope) {
            mLastScope = scope;
            mLastOwner = kNone;
            if (scope && scope->Designator()) {
                const auto p = mIndex.FindProtocol(*scope->Designator());
                if (p >= 0 && mIndex.protocols[static_cast<std::size_t>(p)].get() == scope)
                    mLastOwner = static_cast<std::uint32_t>(p);
            }
        }
        return mLastOwner;
    }

  private:
    const FinderIndex& mIndex;
    const TokenDefinition* mLastScope = nullptr;
    std::uint32_t mLastOwner = kNone;
};

// Each protocol's fields as runs of the field listing: one run when they stand together.
// owner holds each field's protocol.
void BuildProtocolFields(FinderIndex& index, const std::vector<std::uint32_t>& owner) {
    const std::size_t protocolCount = index.protocols.size();
    index.protocolFields.assign(protocolCount, ProtocolFields{});
    std::vector<std::uint32_t> runEnd(protocolCount, kNone);  // one past the protocol's last field
    for (std::uint32_t f = 0; f < owner.size(); ++f) {
        const std::uint32_t p = owner[f];
        if (p == kNone) continue;
        ProtocolFields& fields = index.protocolFields[p];
        if (runEnd[p] != f) ++fields.runCount;
        ++fields.count;
        runEnd[p] = f + 1;
    }
    std::uint32_t runs = 0;
    for (ProtocolFields& fields : index.protocolFields) {
        fields.firstRun = runs;
        runs += fields.runCount;
    }
    index.runs.resize(runs);
    std::vector<std::uint32_t> next(protocolCount);
    for (std::size_t p = 0; p < protocolCount; ++p) next[p] = index.protocolFields[p].firstRun;
    std::fill(runEnd.begin(), runEnd.end(), kNone);
    for (std::uint32_t f = 0; f < owner.size(); ++f) {
        const std::uint32_t p = owner[f];
        if (p == kNone) continue;
        if (runEnd[p] != f) index.runs[next[p]++] = FieldRun{f, 0};
        ++index.runs[next[p] - 1].count;
        runEnd[p] = f + 1;
    }
}

}  // namespace

std::int64_t FinderIndex::FindProtocol(std::string_view designator) const noexcept {
    if (protocolTable.empty()) return -1;
    const std::size_t mask = protocolTable.size() - 1;
    for (std::size_t slot = TableSlot(designator, mask);; slot = (slot + 1) & mask) {
        const std::uint32_t entry = protocolTable[slot];
        if (entry == 0) return -1;
        if (DesignatorAt(entry - 1) == designator) return entry - 1;
    }
}

std::int64_t FinderIndex::FindRank(std::string_view designator) const noexcept {
    if (rankTable.empty()) return -1;
    const std::uint64_t hash = HashDesignator(designator);
    const auto check = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = rankTable.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(hash ^ (hash >> 32)) & mask;;
         slot = (slot + 1) & mask) {
        const RankSlot entry = rankTable[slot];
        if (entry.rank == 0) return -1;
        if (entry.check == check && DesignatorAt(sorted[entry.rank - 1]) == designator)
            return entry.rank - 1;
    }
}

namespace {
// Constant-initialised: ready before any dynamic initialisation that could move a finder.
constinit const FinderIndex kEmptyIndex{};
}  // namespace

const FinderIndex& EmptyFinderIndex() noexcept {
    return kEmptyIndex;
}

std::unique_ptr<FinderIndex> BuildFinderIndex(
    const std::shared_ptr<IEnumerableOf<TokenDefinition>>& protocols,
    const std::shared_ptr<IEnumerableOf<TokenDefinition>>& fields) {
    auto index = std::make_unique<FinderIndex>();
    index->protocols = Listing(protocols.get(), index->ownedProtocols);
    index->fields = Listing(fields.get(), index->ownedFields);
    const std::size_t protocolCount = index->protocols.size();
    const std::size_t all = protocolCount + index->fields.size();

    BuildProtocolTable(*index);

    // One pass in the model's order: what sorting, the signatures and the protocols' fields need
    // of each definition. Later passes read no definition out of that order.
    std::vector<Item> items;
    items.reserve(all);
    std::vector<std::uint32_t> owner(index->fields.size(), kNone);
    Owners owners(*index);
    for (std::uint32_t position = 0; position < all; ++position) {
        const auto& shared = index->Shared(position);
        if (!shared || !shared->Designator()) continue;
        const std::string_view designator = *shared->Designator();
        if (position >= protocolCount) owner[position - protocolCount] = owners.Of(*shared);
        const auto length = static_cast<std::uint32_t>(designator.size());
        items.push_back({KeyAt(designator.data(), length, 0), KeyAt(designator.data(), length, 8),
                         designator.data(), length, position});
    }

    std::vector<std::uint8_t> shared(items.size(), 0);
    Sorter(items, shared, protocolCount).Sort(0, items.size(), 0);

    // Equal designators stand together, the field first: keep the first of each.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (i > 0 && item.length == items[i - 1].length && shared[i] == Saturate(item.length) &&
            std::memcmp(item.text, items[i - 1].text, item.length) == 0)
            continue;
        shared[kept] = shared[i];
        items[kept++] = item;
    }
    shared.resize(kept);
    items.resize(kept);
    index->sorted.resize(kept);
    for (std::size_t rank = 0; rank < kept; ++rank) index->sorted[rank] = items[rank].position;
    std::vector<std::string_view> texts(kept);
    for (std::size_t rank = 0; rank < kept; ++rank)
        texts[rank] = std::string_view(items[rank].text, items[rank].length);
    std::vector<Item>().swap(items);
    BuildRankTable(*index, texts);
    index->entryBits.assign(all / 64 + 1, 0);
    for (const std::uint32_t position : index->sorted)
        index->entryBits[position / 64] |= std::uint64_t{1} << (position % 64);

    BuildProtocolFields(*index, owner);
    // The protocol table holds the first protocol of each designator.
    for (const std::uint32_t slot : index->protocolTable)
        if (slot != 0) index->protocolSorted.push_back(slot - 1);
    std::sort(index->protocolSorted.begin(), index->protocolSorted.end(),
              [&](std::uint32_t a, std::uint32_t b) {
                  return index->DesignatorAt(a) < index->DesignatorAt(b);
              });
    for (std::size_t rank = 0; rank < index->sorted.size(); ++rank)
        if (index->IsProtocol(index->sorted[rank]))
            index->protocolRanks.push_back(static_cast<std::uint32_t>(rank));
    return index;
}

// The folded orders from one pass in the model's order, then the tree of components.
const CompletionIndex& FinderIndex::Completion() const {
    return completion.Get([this] {
        auto made = std::make_unique<CompletionIndex>();
        const std::size_t all = protocols.size() + fields.size();
        std::vector<Item> items;
        items.reserve(all);
        for (std::uint32_t position = 0; position < all; ++position) {
            const auto& shared = Shared(position);
            if (!shared || !shared->Designator()) continue;
            const std::string_view designator = *shared->Designator();
            const auto length = static_cast<std::uint32_t>(designator.size());
            items.push_back({KeyAt(designator.data(), length, 0, true),
                             KeyAt(designator.data(), length, 8, true), designator.data(), length,
                             position});
        }
        BuildFoldedOrder(*this, *made, std::move(items));
        made->protocolFolded = protocolSorted;
        std::sort(made->protocolFolded.begin(), made->protocolFolded.end(),
                  [&](std::uint32_t a, std::uint32_t b) {
                      return FoldedLess(DesignatorAt(a), DesignatorAt(b));
                  });
        std::vector<std::string_view> texts(sorted.size());
        for (std::size_t rank = 0; rank < sorted.size(); ++rank)
            texts[rank] = DesignatorAt(sorted[rank]);
        BuildComponentTree(*this, texts, *made);
        return made;
    });
}

// One pass in the model's order, then the signatures by rank.
const SearchIndex& FinderIndex::Search() const {
    return search.Get([this] {
        auto made = std::make_unique<SearchIndex>();
        const std::size_t all = protocols.size() + fields.size();
        made->positionSignature.assign(all, 0);
        std::vector<std::uint64_t> pairsByPosition(all, 0);
        FinderWordsBuilder words(all);
        for (std::uint32_t position = 0; position < all; ++position) {
            const auto& shared = Shared(position);
            if (!shared || !shared->Designator()) continue;
            const std::string_view designator = *shared->Designator();
            const auto& displayName = shared->DisplayName();
            made->positionSignature[position] =
                SignatureOf(designator) | (displayName ? SignatureOf(*displayName) : 0);
            pairsByPosition[position] =
                PairSignatureOf(designator) | (displayName ? PairSignatureOf(*displayName) : 0);
            words.Add(position, designator, displayName ? std::string_view(*displayName) : "");
        }
        made->searchSignature.resize(sorted.size());
        made->searchPairs.resize(sorted.size());
        for (std::size_t rank = 0; rank < sorted.size(); ++rank) {
            made->searchSignature[rank] = made->positionSignature[sorted[rank]];
            made->searchPairs[rank] = pairsByPosition[sorted[rank]];
        }
        words.Finish(*this, made->words);
        return made;
    });
}

}  // namespace Halvik::Dorrant::IP::internal
