#include "catalogue/DesignatorMap.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "catalogue/TokenDefinition.h"
#include "internal/DesignatorHash.h"

namespace Halvik::Dorrant::IP {

namespace {

// The index is rebuilt larger before it holds more than 8 keys per 10 slots, and trimmed back to
// that load when the map is complete.
constexpr std::size_t kMaxKeysPerBucket = 8;

std::uint16_t TagOf(std::uint64_t hash) noexcept { return static_cast<std::uint16_t>(hash); }

// The bucket a key starts its probe at: the high half of the hash scaled onto the bucket count.
std::size_t HomeOf(std::uint64_t hash, std::size_t bucketCount) noexcept {
    return static_cast<std::size_t>(((hash >> 32) * bucketCount) >> 32);
}

}  // namespace

std::string_view DesignatorMap::KeyOf(const TokenDefinition& definition) noexcept {
    return *definition.mDesignator;
}

const std::shared_ptr<TokenDefinition>* DesignatorMap::Find(std::string_view designator) const noexcept {
    if (mBuckets.empty()) return nullptr;
    return Find(designator, internal::HashDesignator(designator));
}

const std::shared_ptr<TokenDefinition>* DesignatorMap::Find(std::string_view designator,
                                                            std::uint64_t hash) const noexcept {
    const std::uint16_t tag = TagOf(hash);
    std::size_t at = HomeOf(hash, mBuckets.size());
    for (;;) {
        const Bucket& bucket = mBuckets[at];
        for (std::size_t slot = 0; slot < bucket.mCount; ++slot) {
            if (bucket.mTags[slot] != tag) continue;
            const auto& entry = mEntries[bucket.mPositions[slot]];
            if (KeyOf(*entry) == designator) return &entry;
        }
        if (bucket.mOverflow == 0) return nullptr;
        if (++at == mBuckets.size()) at = 0;
    }
}

void DesignatorMap::Place(std::uint64_t hash, std::uint32_t position) noexcept {
    std::size_t at = HomeOf(hash, mBuckets.size());
    while (mBuckets[at].mCount == kSlotsPerBucket) {
        Bucket& full = mBuckets[at];
        if (full.mOverflow != UINT8_MAX) ++full.mOverflow;
        if (++at == mBuckets.size()) at = 0;
    }
    Bucket& bucket = mBuckets[at];
    bucket.mTags[bucket.mCount] = TagOf(hash);
    bucket.mPositions[bucket.mCount] = position;
    ++bucket.mCount;
}

void DesignatorMap::Rebuild(std::size_t bucketCount) {
    std::vector<Bucket> buckets(bucketCount, Bucket{});
    mBuckets.swap(buckets);
    for (std::size_t position = 0; position < mEntries.size(); ++position) {
        Place(internal::HashDesignator(KeyOf(*mEntries[position])),
              static_cast<std::uint32_t>(position));
    }
}

bool DesignatorMap::Insert(std::shared_ptr<TokenDefinition> definition) {
    assert(definition && definition->Designator() && !mComplete);
    const std::string_view key = KeyOf(*definition);
    const std::uint64_t hash = internal::HashDesignator(key);
    if (!mBuckets.empty() && Find(key, hash)) return false;
    if (mEntries.size() >= mBuckets.size() * kMaxKeysPerBucket) {
        const std::size_t bucketCount = std::max<std::size_t>(1, mBuckets.size() * 2);
        mEntries.reserve(bucketCount * kMaxKeysPerBucket);  // a throw here changes nothing
        Rebuild(bucketCount);  // allocates before it changes anything
    }
    mEntries.push_back(std::move(definition));
    Place(hash, static_cast<std::uint32_t>(mEntries.size() - 1));
    return true;
}

void DesignatorMap::Complete() noexcept {
    mComplete = true;
    try {
        mEntries.shrink_to_fit();
        const std::size_t needed = (mEntries.size() + kMaxKeysPerBucket - 1) / kMaxKeysPerBucket;
        if (needed < mBuckets.size()) Rebuild(needed);
    } catch (const std::bad_alloc&) {
        // Trimming is only a saving; the map is whole without it.
    }
}

std::size_t DesignatorMap::OverheadBytes() const noexcept {
    return mEntries.capacity() * sizeof(mEntries[0]) + mBuckets.capacity() * sizeof(Bucket);
}

}  // namespace Halvik::Dorrant::IP
