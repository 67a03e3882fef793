#include "finder/detail/NearKeys.h"

#include <algorithm>
#include <bit>

namespace Halvik::Dorrant::IP::internal {

NearKeyTable::NearKeyTable(std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs) {
    if (pairs.empty()) return;
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    // A few pairs a bucket, in one or two cache lines.
    const unsigned bits = std::max(3u, static_cast<unsigned>(std::bit_width(pairs.size()))) - 2u;
    mShift = 64 - bits;
    mDirectory.assign((std::size_t{1} << bits) + 1, 0);
    mRecords.reserve(pairs.size());
    std::size_t bucket = 0;
    for (const auto& [hash, number] : pairs) {
        for (const auto to = static_cast<std::size_t>(hash >> mShift); bucket < to;)
            mDirectory[++bucket] = static_cast<std::uint32_t>(mRecords.size());
        mRecords.push_back({static_cast<std::uint32_t>(hash), number});
    }
    while (bucket + 1 < mDirectory.size())
        mDirectory[++bucket] = static_cast<std::uint32_t>(mRecords.size());
}

}  // namespace Halvik::Dorrant::IP::internal
