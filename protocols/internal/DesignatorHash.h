// The hash of designator text used by the designator map.
//
// Designators are short (a real catalogue averages 10 bytes for protocols and 28 for fields), so
// the hash reads 8 bytes at a step with one multiply, folds the tail with overlapping loads and
// ends with a full avalanche. It is fast and well spread; it is not meant to resist keys chosen
// to collide, which a host's own catalogue has no reason to hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace Halvik::Dorrant::IP::internal {

inline std::uint64_t HashDesignator(std::string_view text) noexcept {
    constexpr std::uint64_t kStep = 0x9FB21C651E98DF25ull;
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t left = text.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (left * 0xC2B2AE3D27D4EB4Full);
    const auto mix = [&h](std::uint64_t chunk) {
        h = (h ^ chunk) * kStep;
        h ^= h >> 29;
    };
    while (left > 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, at, 8);
        mix(chunk);
        at += 8;
        left -= 8;
    }
    std::uint64_t tail = 0;
    if (left >= 4) {
        std::uint32_t head32, tail32;
        std::memcpy(&head32, at, 4);
        std::memcpy(&tail32, at + left - 4, 4);
        tail = (std::uint64_t{head32} << 32) | tail32;
    } else if (left > 0) {
        tail = (std::uint64_t{at[0]} << 16) | (std::uint64_t{at[left / 2]} << 8) | at[left - 1];
    }
    mix(tail);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace Halvik::Dorrant::IP::internal
