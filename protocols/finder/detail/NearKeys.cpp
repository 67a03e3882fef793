/*
 * Builds the read-only hash table in one pass: pairs are counted and placed by the top bits of
 * their hash, then each bucket is sorted, stripped of repeats and appended to mRecords, with its
 * start noted in mDirectory.
 */
#include "finder/detail/NearKeys.h"

#include <algorithm>
#include <bit>

namespace Halvik::Dorrant::IP::internal {

// Placed by their buckets (a counting sort: a bucket's order is of no matter to Find), then each
// bucket's repeats dropped.
NearKeyTable::NearKeyTable(std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs) {
    // The directory stays empty, which Find tests before it shifts by mShift, still 64 here.
    if (pairs.empty()) return;
    // A few pairs a bucket, in one or two cache lines.
    const unsigned bits = std::max(3u, static_cast<unsigned>(std::bit_width(pairs.size()))) - 2u;
    // For example, 1000 pairs give 8 bits, so 256 buckets and a shift of 56. At least one bit is
    // used, which keeps the shift below 64.
    mShift = 64 - bits;
    const std::size_t buckets = std::size_t{1} << bits;
    std::vector<std::uint32_t> start(buckets + 1, 0);
    for (const auto& pair : pairs) ++start[(pair.first >> mShift) + 1];
    for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    std::vector<Record> placed(pairs.size());
    {
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (const auto& [hash, number] : pairs)
            placed[next[hash >> mShift]++] = {static_cast<std::uint32_t>(hash), number};
    }
    // Releases the input's memory before mRecords is reserved.
    std::vector<std::pair<std::uint64_t, std::uint32_t>>().swap(pairs);
    mDirectory.assign(buckets + 1, 0);
    mRecords.reserve(placed.size());
    const auto less = [](const Record& a, const Record& b) {
        return a.check != b.check ? a.check < b.check : a.number < b.number;
    };
    const auto same = [](const Record& a, const Record& b) {
        return a.check == b.check && a.number == b.number;
    };
    for (std::size_t b = 0; b < buckets; ++b) {
        mDirectory[b] = static_cast<std::uint32_t>(mRecords.size());
        const auto first = placed.begin() + start[b], last = placed.begin() + start[b + 1];
        std::sort(first, last, less);
        // Sorting has made equal records neighbours, which unique_copy needs to drop them.
        std::unique_copy(first, last, std::back_inserter(mRecords), same);
    }
    mDirectory[buckets] = static_cast<std::uint32_t>(mRecords.size());
    mRecords.shrink_to_fit();
}

}  // namespace Halvik::Dorrant::IP::internal
