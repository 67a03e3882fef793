#include "catalogue/DesignatorMap.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "catalogue/TokenDefinition.h"
#include "catalogue/detail/DesignatorProbe.h"
#include "internal/DesignatorHash.h"

namespace Halvik::Dorrant::IP {

namespace {

using Probe = internal::DesignatorProbe;

// The index is rebuilt larger before it holds more than 8 keys per 10 slots while keys are
// entered, and trimmed to 8.5 per 10 (17 keys a pair of buckets) once the map is complete (it
// never grows again): about half the buckets are then full, against two in three at 9, and a
// hit reads 1.2 buckets on average against 1.33, for half a byte an entry.
constexpr std::size_t kMaxKeysPerBucket = 8;
constexpr std::size_t kCompleteKeysPerTwoBuckets = 17;

// The filter of a complete map: three bits a key (three eighths of a byte) pass about one
// text in four that is no key on to the index.
constexpr std::size_t kFilterBitsPerKey = 3;

}  // namespace

std::string_view DesignatorMap::KeyOf(const TokenDefinition& definition) noexcept {
    return *definition.mDesignator;
}

std::uint64_t DesignatorMap::Hash(std::string_view designator) noexcept {
    return internal::HashDesignator(designator);
}

const std::shared_ptr<TokenDefinition>* DesignatorMap::Find(
    std::string_view designator) const noexcept {
    return Probe::Find(*this, designator, internal::HashDesignator(designator));
}

const std::shared_ptr<TokenDefinition>* DesignatorMap::Find(std::string_view designator,
                                                            std::uint64_t hash) const noexcept {
    return Probe::Find(*this, designator, hash);
}

void DesignatorMap::Place(std::uint64_t placed, std::uint32_t position) noexcept {
    const std::uint64_t hash = placed;  // its low byte holds the length, which hash users skip
    std::size_t at = Probe::HomeOf(hash, mBuckets.size());
    while (mBuckets[at].mCount == kSlotsPerBucket) {
        mBuckets[at].mPassed |= Probe::PassedBitOf(hash);
        if (++at == mBuckets.size()) at = 0;
    }
    Bucket& bucket = mBuckets[at];
    bucket.mTags[bucket.mCount] = static_cast<std::uint16_t>(placed & 0xFFFFu);
    bucket.mPositions[bucket.mCount] = position;
    ++bucket.mCount;
}

void DesignatorMap::Rebuild(std::size_t bucketCount) {
    std::vector<Bucket> buckets(bucketCount, Bucket{});
    mBuckets.swap(buckets);
    for (std::size_t position = 0; position < mEntries.size(); ++position) {
        Place(mPlaced[position], static_cast<std::uint32_t>(position));
    }
}

bool DesignatorMap::Insert(std::shared_ptr<TokenDefinition> definition) {
    assert(definition && definition->Designator() && !mComplete);
    const std::string_view key = KeyOf(*definition);
    const std::uint64_t hash = internal::HashDesignator(key);
    if (Probe::Find(*this, key, hash)) return false;
    Enter(std::move(definition), hash);
    return true;
}

void DesignatorMap::Enter(std::shared_ptr<TokenDefinition> definition, std::uint64_t hash) {
    assert(definition && definition->Designator() && !mComplete);
    const std::string_view key = KeyOf(*definition);
    assert(hash == internal::HashDesignator(key) && !Probe::Find(*this, key, hash));
    if (mEntries.size() >= mBuckets.size() * kMaxKeysPerBucket) {
        const std::size_t bucketCount = std::max<std::size_t>(1, mBuckets.size() * 2);
        mEntries.reserve(bucketCount * kMaxKeysPerBucket);  // a throw here changes nothing
        mKeys.reserve(bucketCount * kMaxKeysPerBucket);
        mPlaced.reserve(bucketCount * kMaxKeysPerBucket);
        Rebuild(bucketCount);  // allocates before it changes anything
    }
    mKeys.push_back(key.data());  // capacity is there: no push_back throws
    mPlaced.push_back(Probe::PlacedOf(hash, key.size()));
    mKeyLimit = std::max(mKeyLimit, key.size() + 1);
    mEntries.push_back(std::move(definition));
    Place(mPlaced.back(), static_cast<std::uint32_t>(mEntries.size() - 1));
}

void DesignatorMap::Complete(const DesignatorMap* others) noexcept {
    mComplete = true;
    try {
        mEntries.shrink_to_fit();
        mKeys.shrink_to_fit();
        const std::size_t needed =
            (2 * mEntries.size() + kCompleteKeysPerTwoBuckets - 1) / kCompleteKeysPerTwoBuckets;
        if (needed < mBuckets.size()) Rebuild(needed);
        const std::size_t othersSize = others ? others->Size() : 0;
        if (!mEntries.empty()) {
            const std::size_t words =
                (kFilterBitsPerKey * (mEntries.size() + othersSize) + 63) / 64;
            const std::size_t bits = words * 64;
            std::vector<std::uint64_t> filter(words);
            const auto enter = [&](std::uint64_t hash) {
                const std::size_t bit = Probe::FilterBitOf(hash, bits);
                filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
            };
            for (const std::uint64_t placed : mPlaced) enter(placed);
            for (std::size_t at = 0; at < othersSize; ++at) {
                enter(internal::HashDesignator(KeyOf(*others->mEntries[at])));
            }
            mFilter.swap(filter);
            mFilterBits = bits;
            mFilterCoversOthers = others != nullptr;
        }
    } catch (const std::bad_alloc&) {
        // Trimming is only a saving; the map is whole without it.
    }
    std::vector<std::uint64_t>().swap(mPlaced);  // no rebuild comes any more
}

std::size_t DesignatorMap::OverheadBytes() const noexcept {
    return mEntries.capacity() * sizeof(mEntries[0]) + mKeys.capacity() * sizeof(mKeys[0]) +
           mPlaced.capacity() * sizeof(mPlaced[0]) + mBuckets.capacity() * sizeof(Bucket) +
           mFilter.capacity() * sizeof(mFilter[0]);
}

}  // namespace Halvik::Dorrant::IP
