// DesignatorMap: the insertion-ordered map from designator text to shared TokenDefinition that
// holds each of a TokenManager's two caches.
//
// - Keys are the definitions' own Designator texts, compared whole, exactly and case-sensitively;
//   the empty text is a valid key. No key text is stored twice: the index compares against the
//   text inside the definitions themselves.
// - Each key occurs once; the first definition entered under a key stays, later ones are refused.
// - Entries are only added, never removed or replaced. Listing (Entries) follows the order in
//   which keys were first entered.
// - Find makes no heap allocation. Its cost is one hash of the key and, for a hit, one filter
//   word and one index cache line (fetched together), one text pointer and the key text, compared
//   inline. Once the map is complete, about three misses in four wait for the filter word only
//   and nearly all others for one index line; a text longer than every key touches nothing.
// - Overhead beyond the definitions, once complete: at most 32 bytes an entry (the shared pointer,
//   the text pointer, about 7 bytes of index and a filter of three eighths of a byte); 8 more an
//   entry while it is filled.
//
// Ownership: the map shares ownership of every definition in it. Threading: Find, Size and
// Entries may be called from any number of threads while nobody inserts; Insert and Complete need
// exclusive access. Pointers and spans handed out stay valid until the next Insert or Complete;
// once a map IsComplete it never changes again, and they stay valid for the map's life. Find and
// Entries are marked HDIP_LIFETIMEBOUND: clang warns where their result outlives a temporary map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "ProtocolsExport.h"
#include "contracts/Lifetime.h"

namespace Halvik::Dorrant::IP {

class TokenDefinition;
class TokenManager;
namespace internal {
struct DesignatorProbe;
}

class HDIP_PROTOCOLS_EXPORT DesignatorMap {
  public:
    DesignatorMap() = default;
    DesignatorMap(const DesignatorMap&) = delete;
    DesignatorMap& operator=(const DesignatorMap&) = delete;

    // The entry whose key is designator, or null. No allocation.
    const std::shared_ptr<TokenDefinition>* Find(std::string_view designator) const noexcept
        HDIP_LIFETIMEBOUND;

    // The same, with designator's Hash computed once by the caller (every map hashes alike, so
    // one hash serves a lookup in several maps).
    static std::uint64_t Hash(std::string_view designator) noexcept;
    const std::shared_ptr<TokenDefinition>* Find(
        std::string_view designator, std::uint64_t hash) const noexcept HDIP_LIFETIMEBOUND;

    // Enters definition under its Designator unless that key is present already; true when it
    // was entered. REQUIRES: definition is not null, has a Designator, and !IsComplete().
    // Throws std::bad_alloc when memory runs out, leaving the map as it was.
    bool Insert(std::shared_ptr<TokenDefinition> definition);

    // Marks the map complete (it will never change again) and trims its memory to its size. With
    // others (a complete map), the keys of others pass this map's filter too, so that a text the
    // filter stops is known to be a key of neither map (FilterCoversOthers()).
    void Complete(const DesignatorMap* others = nullptr) noexcept;
    bool IsComplete() const noexcept { return mComplete; }
    bool FilterCoversOthers() const noexcept { return mFilterCoversOthers; }

    std::size_t Size() const noexcept { return mEntries.size(); }
    bool Empty() const noexcept { return mEntries.empty(); }

    // The definitions in the order of first entry.
    std::span<const std::shared_ptr<TokenDefinition>> Entries() const noexcept HDIP_LIFETIMEBOUND {
        return mEntries;
    }

    // Heap bytes the map itself holds beyond the definitions: entry list and index.
    std::size_t OverheadBytes() const noexcept;

  private:
    friend struct internal::DesignatorProbe;  // the lookup itself, inlined where it is used
    friend class TokenManager;                // its walk enters what it found absent

    // Insert's second half: enters definition, whose key's Hash is hash and is not in the map.
    // Throws std::bad_alloc when memory runs out, leaving the map as it was.
    void Enter(std::shared_ptr<TokenDefinition> definition, std::uint64_t hash);

    static constexpr std::size_t kSlotsPerBucket = 10;

    // One cache line of the index: short hash tags and entry positions of up to ten keys whose
    // home is this bucket or an earlier one that overflowed into it.
    struct alignas(64) Bucket {
        std::array<std::uint16_t, kSlotsPerBucket> mTags;
        std::uint8_t mCount;
        std::uint8_t mUnused;
        // One bit (of 16, chosen by hash) for each key that passed this bucket full on its way
        // on: a lookup whose bit is clear stops here.
        std::uint16_t mPassed;
        std::array<std::uint32_t, kSlotsPerBucket> mPositions;
    };
    static_assert(sizeof(Bucket) == 64);

    static std::string_view KeyOf(const TokenDefinition& definition) noexcept;
    void Place(std::uint64_t placed, std::uint32_t position) noexcept;
    void Rebuild(std::size_t bucketCount);

    std::vector<std::shared_ptr<TokenDefinition>> mEntries;
    // mKeys[i] is the first byte of mEntries[i]'s designator text, which lives in the definition
    // (immutable, never moved): no text is copied, and a hit need not visit the definition.
    std::vector<const char*> mKeys;
    // While the map is filled, mPlaced[i] is mEntries[i]'s key hash with the tag's length in its
    // low byte, so that growing the index reads no definition; dropped once complete.
    std::vector<std::uint64_t> mPlaced;
    std::vector<Bucket> mBuckets;
    // A complete map also keeps one bit per key's hash in three bits a key, about a twentieth of
    // the index, which stays in a nearer cache than the index: about three lookups in four of a
    // text that is no key stop here. Empty until the map is complete.
    std::vector<std::uint64_t> mFilter;
    std::size_t mFilterBits = 0;  // mFilter's size in bits: 0 while it is empty
    // One more than the longest key, 0 while the map is empty: a text of this size or longer is
    // no key, and its lookup needs no probe.
    std::size_t mKeyLimit = 0;
    bool mComplete = false;
    bool mFilterCoversOthers = false;
};

}  // namespace Halvik::Dorrant::IP
