#include "catalogue/DesignatorMap.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalogue/TokenDefinition.h"
#include "internal/DesignatorHash.h"

namespace Halvik::Dorrant::IP {

namespace {

// The index is rebuilt larger before it holds more than 8 keys per 10 slots while keys are
// entered, and trimmed to 9 per 10 once the map is complete (it never grows again).
constexpr std::size_t kMaxKeysPerBucket = 8;
constexpr std::size_t kCompleteKeysPerBucket = 9;

// A slot's tag: eight bits of the key's hash above its length (255 standing for 255 or more), so
// that a tag that matches also says the lengths agree, and a key shorter than 255 bytes can be
// compared through its text pointer alone, without a visit to its definition.
constexpr std::size_t kLongKey = 255;

std::uint16_t TagOf(std::uint64_t hash, std::size_t size) noexcept {
    return static_cast<std::uint16_t>((hash & 0xFF00u) | std::min(size, kLongKey));
}

// The bucket a key starts its probe at: the high half of the hash scaled onto the bucket count.
std::size_t HomeOf(std::uint64_t hash, std::size_t bucketCount) noexcept {
    return static_cast<std::size_t>(((hash >> 32) * bucketCount) >> 32);
}

}  // namespace

std::string_view DesignatorMap::KeyOf(const TokenDefinition& definition) noexcept {
    return *definition.mDesignator;
}

std::uint64_t DesignatorMap::Hash(std::string_view designator) noexcept {
    return internal::HashDesignator(designator);
}

const std::shared_ptr<TokenDefinition>* DesignatorMap::Find(
    std::string_view designator) const noexcept {
    return Find(designator, Hash(designator));
}

// The slots of bucket in use whose tag is tag, as a mask of kBitsPerSlot bits a slot (the lowest
// of them set). All ten tags are compared at once, without a branch per slot.
unsigned DesignatorMap::SlotsTagged(const Bucket& bucket, std::uint16_t tag) noexcept {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(tag));
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bucket.mTags.data()));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bucket.mTags.data() + 2));
    const auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(first, wanted)));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(last, wanted)));
    const unsigned all = (low | (high << 4)) & 0x55555u;
#else
    unsigned all = 0;
    for (std::size_t slot = 0; slot < kSlotsPerBucket; ++slot) {
        all |= static_cast<unsigned>(bucket.mTags[slot] == tag) << (slot * kBitsPerSlot);
    }
#endif
    return all & ((1u << (bucket.mCount * kBitsPerSlot)) - 1);
}

const std::shared_ptr<TokenDefinition>* DesignatorMap::Find(std::string_view designator,
                                                            std::uint64_t hash) const noexcept {
    if (designator.size() > mLongestKey || mBuckets.empty()) return nullptr;
    const std::uint16_t tag = TagOf(hash, designator.size());
    const bool shortKey = designator.size() < kLongKey;
    std::size_t at = HomeOf(hash, mBuckets.size());
    for (;;) {
        const Bucket& bucket = mBuckets[at];
        unsigned matches = SlotsTagged(bucket, tag);
        for (; matches != 0; matches &= matches - 1) {
            const std::uint32_t position =
                bucket.mPositions[std::countr_zero(matches) / kBitsPerSlot];
            const bool same =
                shortKey ? std::memcmp(mKeys[position], designator.data(), designator.size()) == 0
                         : KeyOf(*mEntries[position]) == designator;
            if (same) return &mEntries[position];
        }
        if (bucket.mOverflow == 0) return nullptr;
        if (++at == mBuckets.size()) at = 0;
    }
}

void DesignatorMap::Place(std::uint64_t hash, std::size_t size, std::uint32_t position) noexcept {
    std::size_t at = HomeOf(hash, mBuckets.size());
    while (mBuckets[at].mCount == kSlotsPerBucket) {
        Bucket& full = mBuckets[at];
        if (full.mOverflow != UINT8_MAX) ++full.mOverflow;
        if (++at == mBuckets.size()) at = 0;
    }
    Bucket& bucket = mBuckets[at];
    bucket.mTags[bucket.mCount] = TagOf(hash, size);
    bucket.mPositions[bucket.mCount] = position;
    ++bucket.mCount;
}

void DesignatorMap::Rebuild(std::size_t bucketCount) {
    std::vector<Bucket> buckets(bucketCount, Bucket{});
    mBuckets.swap(buckets);
    for (std::size_t position = 0; position < mEntries.size(); ++position) {
        const std::string_view key = KeyOf(*mEntries[position]);
        Place(internal::HashDesignator(key), key.size(), static_cast<std::uint32_t>(position));
    }
}

bool DesignatorMap::Insert(std::shared_ptr<TokenDefinition> definition) {
    assert(definition && definition->Designator() && !mComplete);
    const std::string_view key = KeyOf(*definition);
    const std::uint64_t hash = internal::HashDesignator(key);
    if (Find(key, hash)) return false;
    if (mEntries.size() >= mBuckets.size() * kMaxKeysPerBucket) {
        const std::size_t bucketCount = std::max<std::size_t>(1, mBuckets.size() * 2);
        mEntries.reserve(bucketCount * kMaxKeysPerBucket);  // a throw here changes nothing
        mKeys.reserve(bucketCount * kMaxKeysPerBucket);
        Rebuild(bucketCount);  // allocates before it changes anything
    }
    mKeys.push_back(key.data());  // capacity is there: neither push_back throws
    mLongestKey = std::max(mLongestKey, key.size());
    mEntries.push_back(std::move(definition));
    Place(hash, key.size(), static_cast<std::uint32_t>(mEntries.size() - 1));
    return true;
}

void DesignatorMap::Complete() noexcept {
    mComplete = true;
    try {
        mEntries.shrink_to_fit();
        mKeys.shrink_to_fit();
        const std::size_t needed =
            (mEntries.size() + kCompleteKeysPerBucket - 1) / kCompleteKeysPerBucket;
        if (needed < mBuckets.size()) Rebuild(needed);
    } catch (const std::bad_alloc&) {
        // Trimming is only a saving; the map is whole without it.
    }
}

std::size_t DesignatorMap::OverheadBytes() const noexcept {
    return mEntries.capacity() * sizeof(mEntries[0]) + mKeys.capacity() * sizeof(mKeys[0]) +
           mBuckets.capacity() * sizeof(Bucket);
}

}  // namespace Halvik::Dorrant::IP
