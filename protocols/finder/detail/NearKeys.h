// Keys of texts for the near matches: a text and what is left of it less one or two of its
// bytes, each hashed, and a read-only table from such hashes to numbers.
//
// Two texts within two edits of each other (an insertion, deletion, substitution or swap of two
// neighbours each, no byte edited twice) each give, less at most two bytes, one same text: every
// edit is undone by leaving out at most one byte on each side. A hash names a text only up to its
// collisions, so what the table answers is a set of candidates, each to be checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace Halvik::Dorrant::IP::internal {

// A text's hash is its bytes (each plus one) as the digits of a number in base kBase, modulo 2^64,
// then mixed with its length: so that a text less one or two bytes is hashed from the sums of its
// parts, each once.
constexpr std::uint64_t kNearBase = 0x100000001B3u;

inline std::uint64_t NearMix(std::uint64_t sum, std::size_t length) noexcept {
    std::uint64_t hash = sum + length * 0x9E3779B97F4A7C15u;
    hash ^= hash >> 32;
    hash *= 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 29;
    hash *= 0x94D049BB133111EBu;
    return hash ^ (hash >> 32);
}

// The hash of text less the bytes at `skip` and `skipAlso` (either npos for none).
inline std::uint64_t NearKey(std::string_view text, std::size_t skip = std::string_view::npos,
                             std::size_t skipAlso = std::string_view::npos) noexcept {
    std::uint64_t sum = 0;
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == skip || i == skipAlso) continue;
        sum = sum * kNearBase + static_cast<unsigned char>(text[i]) + 1u;
        ++length;
    }
    return NearMix(sum, length);
}

// Calls found(hash) for text whole and less each byte (and, with leftOut two, less each two
// bytes), as NearKey hashes them.
template <class Found>
void ForEachNearKey(std::string_view text, unsigned leftOut, Found&& found) {
    const std::size_t n = text.size();
    found(NearKey(text));
    if (leftOut == 0 || n == 0) return;
    constexpr std::size_t kLongest = 63;
    if (n > kLongest) {  // not met by the index's texts; hashed one by one
        for (std::size_t i = 0; i < n; ++i) {
            found(NearKey(text, i));
            for (std::size_t j = i + 1; leftOut >= 2 && j < n; ++j) found(NearKey(text, i, j));
        }
        return;
    }
    // before[i]: text[0, i) as a number; after[i]: text[i, n) as the last digits of text's;
    // power[i]: kNearBase^i.
    std::array<std::uint64_t, kLongest + 1> before{}, power{};
    std::array<std::uint64_t, kLongest + 2> after{};
    before[0] = 0;
    power[0] = 1;
    for (std::size_t i = 0; i < n; ++i) {
        before[i + 1] = before[i] * kNearBase + static_cast<unsigned char>(text[i]) + 1u;
        power[i + 1] = power[i] * kNearBase;
    }
    after[n] = after[n + 1] = 0;
    for (std::size_t i = n; i-- > 0;)
        after[i] = after[i + 1] + (static_cast<unsigned char>(text[i]) + 1u) * power[n - 1 - i];
    for (std::size_t i = 0; i < n; ++i) {
        found(NearMix(before[i] * power[n - 1 - i] + after[i + 1], n - 1));
        if (leftOut < 2) continue;
        for (std::size_t j = i + 1; j < n; ++j) {
            // text[i + 1, j) as a number: before[j] less before[i + 1]'s digits
            const std::uint64_t middle = before[j] - before[i + 1] * power[j - 1 - i];
            found(NearMix(before[i] * power[n - 2 - i] + middle * power[n - 1 - j] + after[j + 1],
                          n - 2));
        }
    }
}

// Hashes to numbers, built once: sorted by hash, found through a directory of the hashes' top
// bits.
class NearKeyTable {
  public:
    // From (hash, number) pairs in any order; a pair given twice is kept once.
    // Throws std::bad_alloc when memory runs out.
    explicit NearKeyTable(std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs = {});

    // Calls found(number) for each number kept under hash (and for a few under hashes that share
    // its top and bottom bits).
    template <class Found>
    void Find(std::uint64_t hash, Found&& found) const {
        if (mDirectory.empty()) return;
        const auto bucket = static_cast<std::size_t>(hash >> mShift);
        const auto check = static_cast<std::uint32_t>(hash);
        for (std::uint32_t k = mDirectory[bucket], end = mDirectory[bucket + 1]; k < end; ++k) {
            if (mRecords[k].check == check) found(mRecords[k].number);
        }
    }
    // Ask the processor for the lines Find reads for hash, ahead of it: the directory's line,
    // then (once that is in) the records'.
    void Prefetch(std::uint64_t hash) const noexcept {
        if (!mDirectory.empty()) __builtin_prefetch(mDirectory.data() + (hash >> mShift));
    }
    void PrefetchRecords(std::uint64_t hash) const noexcept {
        if (!mDirectory.empty()) __builtin_prefetch(mRecords.data() + mDirectory[hash >> mShift]);
    }

    std::size_t Bytes() const noexcept {
        return mRecords.capacity() * sizeof(Record) + mDirectory.capacity() * sizeof(std::uint32_t);
    }

  private:
    struct Record {
        std::uint32_t check;  // the hash's low half
        std::uint32_t number;
    };
    std::vector<Record> mRecords;           // by hash
    std::vector<std::uint32_t> mDirectory;  // by top bits: the first record with them; one closes
    unsigned mShift = 64;
};

}  // namespace Halvik::Dorrant::IP::internal
