// The designator map's lookup, inline, for the library's own hot paths (TokenManager's lookups);
// DesignatorMap::Find is the same code out of line. Its steps are always inlined, so that a
// build at -O2 (as a host builds a library it takes in as a subproject) makes the same single
// function of a lookup as one at -O3.
//
// The index is a table of 64-byte buckets of ten slots, each slot a 16-bit tag and an entry
// position. A key's home bucket comes from the high half of its hash; a full bucket passes keys
// on to the next one and records a bit of each such key's hash, so that a lookup moves on only
// when a key like it may have passed. The tag is eight bits of the hash above the key's length
// (255 for 255 or more), so a matching tag also says the lengths agree and a key shorter than
// 255 bytes is compared through its text pointer alone.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalogue/DesignatorMap.h"
#include "catalogue/TokenDefinition.h"
#include "internal/DesignatorHash.h"

namespace Halvik::Dorrant::IP::internal {

// Forced inline, so that a build at -O2 gets the code of -O3 (the probe is the whole of a hot
// lookup); a coverage build leaves it to the compiler, so that each branch counts once.
#if defined(HDIP_COVERAGE_BUILD)
#define HDIP_PROBE_INLINE inline
#else
#define HDIP_PROBE_INLINE [[gnu::always_inline]] inline
#endif

struct DesignatorProbe {
    using Bucket = DesignatorMap::Bucket;
    using Entry = std::shared_ptr<TokenDefinition>;

    static constexpr std::size_t kLongKey = 255;

    HDIP_PROBE_INLINE static std::uint64_t Word8(const char* at) noexcept {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    HDIP_PROBE_INLINE static std::uint32_t Word4(const char* at) noexcept {
        std::uint32_t word = 0;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    // The tag masks of SlotsTagged give each slot two bits (SSE2 compares 16-bit lanes).
    static constexpr unsigned kBitsPerSlot = 2;

    HDIP_PROBE_INLINE static std::uint16_t TagOf(std::uint64_t hash, std::size_t size) noexcept {
        return static_cast<std::uint16_t>((hash & 0xFF00u) | (size < kLongKey ? size : kLongKey));
    }
    // What the index keeps of a key while it is built: its hash with the tag's length byte in
    // place of the low eight bits, which nothing else reads (TagOf(h, n) is its low 16 bits).
    HDIP_PROBE_INLINE static std::uint64_t PlacedOf(std::uint64_t hash, std::size_t size) noexcept {
        return (hash & ~std::uint64_t{0xFF}) | (size < kLongKey ? size : kLongKey);
    }
    // The filter bit of a key among bits: 32 hash bits scaled onto them, whose leading bits are
    // others than those that choose the home bucket, the tag or the passed bit.
    HDIP_PROBE_INLINE static std::size_t FilterBitOf(std::uint64_t hash,
                                                     std::size_t bits) noexcept {
        return static_cast<std::size_t>((((hash >> 20) & 0xFFFFFFFFu) * bits) >> 32);
    }
    HDIP_PROBE_INLINE static std::size_t HomeOf(std::uint64_t hash,
                                                std::size_t bucketCount) noexcept {
        return static_cast<std::size_t>(((hash >> 32) * bucketCount) >> 32);
    }
    HDIP_PROBE_INLINE static std::uint16_t PassedBitOf(std::uint64_t hash) noexcept {
        return static_cast<std::uint16_t>(1u << ((hash >> 16) & 15u));
    }

    // The slots of bucket in use whose tag is tag, as a mask of kBitsPerSlot bits a slot (the
    // lowest of them set). All ten tags are compared at once, without a branch per slot.
    HDIP_PROBE_INLINE static unsigned SlotsTagged(const Bucket& bucket,
                                                  std::uint16_t tag) noexcept {
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi16(static_cast<short>(tag));
        const __m128i first =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bucket.mTags.data()));
        const __m128i last =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bucket.mTags.data() + 2));
        const auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(first, wanted)));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(last, wanted)));
        const unsigned all = (low | (high << 4)) & 0x55555u;
#else
        unsigned all = 0;
        for (std::size_t slot = 0; slot < DesignatorMap::kSlotsPerBucket; ++slot) {
            all |= static_cast<unsigned>(bucket.mTags[slot] == tag) << (slot * kBitsPerSlot);
        }
#endif
        return all & ((1u << (bucket.mCount * kBitsPerSlot)) - 1);
    }

    // Whether the size bytes at key and at text are the same. Inline, in 8-byte words where
    // there are 8 bytes or more (the last word overlapping the one before), so that the short
    // texts of designators take no library call; no byte outside either text is read.
    HDIP_PROBE_INLINE static bool SameText(const char* key, const char* text,
                                           std::size_t size) noexcept {
        if (size >= 8) {
            const std::size_t last = size - 8;
            for (std::size_t at = 0; at < last; at += 8) {
                if (Word8(key + at) != Word8(text + at)) return false;
            }
            return Word8(key + last) == Word8(text + last);
        }
        if (size >= 4) {
            return Word4(key) == Word4(text) && Word4(key + size - 4) == Word4(text + size - 4);
        }
        for (std::size_t at = 0; at < size; ++at) {
            if (key[at] != text[at]) return false;
        }
        return true;
    }

    // The entry whose key is designator, or null. When filtered is given, it is set when the
    // map's filter stopped the lookup (and left as it was otherwise).
    HDIP_PROBE_INLINE static const Entry* Find(const DesignatorMap& map,
                                               std::string_view designator, std::uint64_t hash,
                                               bool* filtered = nullptr) noexcept {
        if (designator.size() >= map.mKeyLimit) return nullptr;  // an empty map included
        const Bucket* const buckets = map.mBuckets.data();
        const std::size_t bucketCount = map.mBuckets.size();
        std::size_t at = HomeOf(hash, bucketCount);
        if (map.mFilterBits != 0) {
            // The home bucket is on its way while the filter is read: a hit waits for one of
            // the two, not for both in turn.
            __builtin_prefetch(&buckets[at]);
            const std::size_t bit = FilterBitOf(hash, map.mFilterBits);
            if (((map.mFilter[bit / 64] >> (bit % 64)) & 1u) == 0) {
                if (filtered) *filtered = true;
                return nullptr;
            }
        }
        const std::uint16_t tag = TagOf(hash, designator.size());
        const std::uint16_t passed = PassedBitOf(hash);
        for (;;) {
            const Bucket& bucket = buckets[at];
            for (unsigned matches = SlotsTagged(bucket, tag); matches != 0;
                 matches &= matches - 1) {
                const std::uint32_t position =
                    bucket.mPositions[static_cast<unsigned>(std::countr_zero(matches)) /
                                      kBitsPerSlot];
                const bool same =
                    designator.size() < kLongKey
                        ? SameText(map.mKeys[position], designator.data(), designator.size())
                        : DesignatorMap::KeyOf(*map.mEntries[position]) == designator;
                if (same) return &map.mEntries[position];
            }
            if ((bucket.mPassed & passed) == 0) return nullptr;
            if (++at == bucketCount) at = 0;
        }
    }
};

#undef HDIP_PROBE_INLINE

}  // namespace Halvik::Dorrant::IP::internal
