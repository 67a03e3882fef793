// The index of a TokenFinder and the shared state that builds it once.
//
// Entries are numbered by position: the protocol listing's elements first (0 to P-1), then the
// field listing's (P onwards). Every array holds positions or a few bytes an entry; no text is
// copied, texts are read in the definitions themselves.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/TokenDefinition.h"
#include "contracts/sequence/IEnumerableOf.h"
#include "finder/TokenFinder.h"
#include "finder/detail/FinderWords.h"
#include "finder/detail/NearKeys.h"

namespace Halvik::Dorrant::IP::internal {

using DefinitionSpan = std::span<const std::shared_ptr<TokenDefinition>>;

// The letter signature of a text: bit 0-25 the ASCII letters regardless of case, 26-28 digits,
// 29 '.', 30 '_', 31 any other byte. A text contains a word only if its signature holds the
// word's.
struct SignatureBits {
    std::array<std::uint32_t, 256> bits{};
    constexpr SignatureBits() {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const unsigned folded = (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
            if (folded >= 'a' && folded <= 'z')
                bits[byte] = 1u << (folded - 'a');
            else if (folded >= '0' && folded <= '9')
                bits[byte] = 1u << (26 + (folded - '0') % 3);
            else if (folded == '.')
                bits[byte] = 1u << 29;
            else if (folded == '_')
                bits[byte] = 1u << 30;
            else
                bits[byte] = 1u << 31;
        }
    }
};
inline constexpr SignatureBits kSignatureBits{};

inline std::uint32_t SignatureOf(std::string_view text) noexcept {
    std::uint32_t signature = 0;
    for (const char c : text) signature |= kSignatureBits.bits[static_cast<unsigned char>(c)];
    return signature;
}

// The pair signature of a text: one of 64 bits for each two neighbouring bytes, ASCII letters
// folded. A text contains a word only if its pair signature holds the word's.
inline std::uint64_t PairSignatureOf(std::string_view text) noexcept {
    std::uint64_t signature = 0;
    unsigned before = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned byte = static_cast<unsigned char>(text[i]);
        if (byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
        if (i > 0) signature |= std::uint64_t{1} << (((before << 8 | byte) * 0x9E3779B1u) >> 26);
        before = byte;
    }
    return signature;
}

using FieldRun = TokenFinder::Fields::Run;

// One protocol's fields: runs firstRun to firstRun + runCount - 1 of FinderIndex::runs, in the
// model's order; count fields in all.
struct ProtocolFields {
    std::uint32_t firstRun = 0;
    std::uint32_t runCount = 0;
    std::uint32_t count = 0;
};

// A compacted trie of texts (each entry's designator, or the same read backwards), its nodes in
// breadth-first order, so that the children of node n are nodes nodes[n].children to
// nodes[n + 1].children - 1, in byte order (a last node closes the list). Node n stands for the
// first `depth` bytes of the text at bytes[offset], the first text below it; `entry` is the
// position + 1 of the entry whose text it is, 0 for none; nodeByte[n] is its byte at its parent's
// depth (the first of its own). The texts are copied one after another, so that a walk reads them
// without touching a definition.
struct NearNode {
    std::uint32_t offset;
    std::uint32_t depth;
    std::uint32_t entry;
    std::uint32_t children;
};

struct NearTree {
    std::string bytes;
    std::vector<NearNode> nodes;
    std::vector<std::uint8_t> nodeByte;
    std::size_t longest = 0;  // the longest text's length

    std::size_t Bytes() const noexcept {
        return bytes.capacity() + nodeByte.capacity() + sizeof(NearNode) * nodes.capacity();
    }
};

// The near matches' index: two tries, of the entries' designators and of the same read backwards;
// the backward trie's nodes at one depth by their texts' first bytes (so that a walk may start
// there in place of walking the trie's top); and the short designators by their texts less up to
// two bytes (a short text is looked up there in place of either trie).
struct NearIndex {
    // The depth of the backward trie's jumps, and the longest designator kept by shortKeys.
    static constexpr std::size_t kJumpDepth = 6;
    static constexpr std::size_t kShortest = 13;

    NearTree forward;
    NearTree backward;
    // Each backward node of depth kJumpDepth or more whose parent's depth is less, under NearKey
    // of its first kJumpDepth bytes and of those less one byte.
    NearKeyTable jumps;
    // The entries whose designators are at most kShortest bytes long (the short ones), by number
    // in shortPositions, under NearKey of their designators less up to two bytes; their
    // designators copied into shortBytes, the one of number k at shortStarts[k] (one closes).
    NearKeyTable shortKeys;
    std::vector<std::uint32_t> shortPositions;
    std::vector<std::uint32_t> shortStarts;
    std::string shortBytes;

    std::string_view ShortText(std::uint32_t k) const noexcept {
        return std::string_view(shortBytes)
            .substr(shortStarts[k], shortStarts[k + 1] - shortStarts[k]);
    }

    std::size_t Bytes() const noexcept {
        return forward.Bytes() + backward.Bytes() + jumps.Bytes() + shortKeys.Bytes() +
               (shortPositions.capacity() + shortStarts.capacity()) * sizeof(std::uint32_t) +
               shortBytes.capacity();
    }
};

// Builds tree from texts (distinct, in byte order) and the entry position of each.
// Throws std::bad_alloc when memory runs out.
void BuildNearTree(NearTree& tree, const std::vector<std::string_view>& texts,
                   const std::vector<std::uint32_t>& positions);

// A part of an index built once, by its first reader: the first caller builds under the lock while
// the others wait on it; afterwards the acquire load alone finds it. A throw from make leaves it
// unbuilt for the next caller.
template <class Piece>
class BuiltOnce {
  public:
    // The part, made by make() (a std::unique_ptr<Piece>) unless it is built.
    template <class Make>
    const Piece& Get(Make&& make) const {
        if (const auto* built = mBuilt.load(std::memory_order_acquire)) return *built;
        const std::lock_guard<std::mutex> lock(mBuilding);
        if (!mPart) mPart = make();
        mBuilt.store(mPart.get(), std::memory_order_release);
        return *mPart;
    }
    // Whether it is built. Never blocks.
    bool Built() const noexcept { return mBuilt.load(std::memory_order_acquire) != nullptr; }

  private:
    mutable std::mutex mBuilding;
    mutable std::unique_ptr<Piece> mPart;  // written once, under mBuilding
    mutable std::atomic<const Piece*> mBuilt{nullptr};
};

// The part of a finder's index that only completion in any letter case and completion by
// components read.
struct CompletionIndex {
    // The same entries as FinderIndex::sorted and protocolSorted, in byte order of the folded
    // (ASCII lower-cased) designator, ties by designator.
    std::vector<std::uint32_t> folded;
    std::vector<std::uint32_t> protocolFolded;
    // The ranks in `folded` of the entries that are protocols, ascending.
    std::vector<std::uint32_t> protocolFoldedRanks;

    // The tree of components: node 0 stands above every designator; the children of node n are
    // the distinct texts D[0, k) of the designators D below it, k the next '.' of D after the
    // node's own text and its dot (or D's end): nodes childBegin[n] to childBegin[n + 1] - 1, in
    // byte order of text. A node's text is the first nodeLength bytes of the designator at
    // nodePosition; nodeFlags holds FinderIndex's kIs... and kHas... bits.
    std::vector<std::uint32_t> nodePosition;
    std::vector<std::uint32_t> nodeLength;
    std::vector<std::uint8_t> nodeFlags;
    std::vector<std::uint32_t> childBegin;
};

// Search's part of a finder's index.
struct SearchIndex {
    // By rank in FinderIndex::sorted: SignatureOf the designator and the display name together.
    std::vector<std::uint32_t> searchSignature;
    // By rank: PairSignatureOf the designator and of the display name, together.
    std::vector<std::uint64_t> searchPairs;
    // The same as searchSignature by position, for search within one protocol's fields.
    std::vector<std::uint32_t> positionSignature;
    // The entries' whole words.
    FinderWords words;
};

struct FinderIndex {
    DefinitionSpan protocols;
    DefinitionSpan fields;
    // Copies of a listing that offered no contiguous span (one still being filled, say).
    std::vector<std::shared_ptr<TokenDefinition>> ownedProtocols;
    std::vector<std::shared_ptr<TokenDefinition>> ownedFields;

    // Positions in designator byte order, each designator once.
    std::vector<std::uint32_t> sorted;

    // By protocol position.
    std::vector<ProtocolFields> protocolFields;
    std::vector<FieldRun> runs;
    // Open addressing by designator hash: protocol position + 1, 0 for an empty slot.
    std::vector<std::uint32_t> protocolTable;
    // The protocol entries (each protocol designator once, the first in the model's order) in
    // designator byte order.
    std::vector<std::uint32_t> protocolSorted;
    // The ranks in `sorted` of the entries that are protocols, ascending: what Kind::Field passes
    // over.
    std::vector<std::uint32_t> protocolRanks;

    static constexpr std::uint8_t kIsEntry = 1;      // the text is an entry's designator
    static constexpr std::uint8_t kIsProtocol = 2;   // ... a protocol's
    static constexpr std::uint8_t kIsField = 4;      // ... a field entry's
    static constexpr std::uint8_t kHasProtocol = 8;  // a protocol here or below
    static constexpr std::uint8_t kHasField = 16;    // a field entry here or below

    const TokenDefinition& At(std::uint32_t position) const noexcept {
        return position < protocols.size() ? *protocols[position]
                                           : *fields[position - protocols.size()];
    }
    const std::shared_ptr<TokenDefinition>& Shared(std::uint32_t position) const noexcept {
        return position < protocols.size() ? protocols[position]
                                           : fields[position - protocols.size()];
    }
    std::string_view DesignatorAt(std::uint32_t position) const noexcept {
        const auto& designator = At(position).Designator();
        return designator ? std::string_view(*designator) : std::string_view();
    }

    // The position of the protocol whose designator is designator, or -1.
    std::int64_t FindProtocol(std::string_view designator) const noexcept;
    // Bit p: the definition at position p is an entry (in `sorted`).
    std::vector<std::uint64_t> entryBits;

    bool IsProtocol(std::uint32_t position) const noexcept { return position < protocols.size(); }
    bool IsEntry(std::uint32_t position) const noexcept {
        return (entryBits[position / 64] >> (position % 64)) & 1;
    }

    // The rank in `sorted` of the entry whose designator is designator, or -1.
    std::int64_t FindRank(std::string_view designator) const noexcept;
    // Open addressing by designator hash: the rank + 1 (0 for an empty slot) and the hash's high
    // half, so that a probe reads a designator only where the halves agree.
    struct RankSlot {
        std::uint32_t rank;
        std::uint32_t check;
    };
    std::vector<RankSlot> rankTable;

    // Completion's part, built by the first completion in any letter case or by components.
    const CompletionIndex& Completion() const;
    bool CompletionBuilt() const noexcept { return completion.Built(); }
    std::string_view NodeText(const CompletionIndex& tree, std::uint32_t node) const noexcept {
        return DesignatorAt(tree.nodePosition[node]).substr(0, tree.nodeLength[node]);
    }
    // Search's part, built by its first call (a host that never searches never needs it).
    const SearchIndex& Search() const;
    bool SearchBuilt() const noexcept { return search.Built(); }
    // The near matches' part, built by their first call (a catalogue whose names are all found
    // never needs it).
    const NearIndex& Near() const;
    bool NearBuilt() const noexcept { return near.Built(); }
    // Each throws std::bad_alloc when memory runs out (the part then stays unbuilt).

    BuiltOnce<CompletionIndex> completion;
    BuiltOnce<SearchIndex> search;
    BuiltOnce<NearIndex> near;
};

// Builds the index over the two listings. Throws std::bad_alloc when memory runs out.
std::unique_ptr<FinderIndex> BuildFinderIndex(
    const std::shared_ptr<IEnumerableOf<TokenDefinition>>& protocols,
    const std::shared_ptr<IEnumerableOf<TokenDefinition>>& fields);

// Builds tree's nodePosition ... childBegin from index.sorted and index.protocolSorted.
// Throws std::bad_alloc when memory runs out.
// texts holds the designator of each rank of index.sorted.
void BuildComponentTree(const FinderIndex& index, const std::vector<std::string_view>& texts,
                        CompletionIndex& tree);

// The index of an empty catalogue: what a moved-from finder answers from.
const FinderIndex& EmptyFinderIndex() noexcept;

// What a finder and its copies share: the listings, and the index once built.
struct FinderState {
    std::shared_ptr<IEnumerableOf<TokenDefinition>> protocols;
    std::shared_ptr<IEnumerableOf<TokenDefinition>> fields;
    std::mutex building;
    std::atomic<const FinderIndex*> built{nullptr};
    std::unique_ptr<FinderIndex> index;  // written once, under `building`
};

}  // namespace Halvik::Dorrant::IP::internal
