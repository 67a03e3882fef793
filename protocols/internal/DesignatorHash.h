// The hash of designator text used by the designator map.
//
// Designators are short (a real catalogue averages 10 bytes for protocols and 28 for fields), so
// the hash reads 16 bytes at a step and folds each step with one 64×64→128-bit multiply, whose
// two halves are combined; the tail is read with loads that may overlap bytes already read,
// so that no byte outside the text is ever read. It is fast and well spread; it is not meant to
// resist keys chosen to collide, which a host's own catalogue has no reason to hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace Halvik::Dorrant::IP::internal {

namespace hash_detail {

__extension__ using Wide = unsigned __int128;

inline constexpr std::uint64_t kSecret0 = 0xA0761D6478BD642Full;
inline constexpr std::uint64_t kSecret1 = 0xE7037ED1A0B428DBull;
inline constexpr std::uint64_t kSecret2 = 0x8EBC6AF09C88C6E3ull;

[[gnu::always_inline]] inline std::uint64_t Fold(std::uint64_t a, std::uint64_t b) noexcept {
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

[[gnu::always_inline]] inline std::uint64_t Read8(const unsigned char* at) noexcept {
    std::uint64_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

[[gnu::always_inline]] inline std::uint64_t Read4(const unsigned char* at) noexcept {
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace hash_detail

[[gnu::always_inline]] inline std::uint64_t HashDesignator(std::string_view text) noexcept {
    using namespace hash_detail;
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::uint64_t seed = kSecret0 ^ Fold(size ^ kSecret2, kSecret1);
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (size <= 16) {
        if (size >= 4) {
            const std::size_t step = (size >> 3) << 2;  // 0 below 8 bytes, 4 from 8 to 16
            a = (Read4(at) << 32) | Read4(at + step);
            b = (Read4(at + size - 4) << 32) | Read4(at + size - 4 - step);
        } else if (size > 0) {
            a = (std::uint64_t{at[0]} << 16) | (std::uint64_t{at[size >> 1]} << 8) | at[size - 1];
        }
    } else {
        std::size_t left = size;
        while (left > 16) {
            seed = Fold(Read8(at) ^ kSecret1, Read8(at + 8) ^ seed);
            at += 16;
            left -= 16;
        }
        a = Read8(at + left - 16);
        b = Read8(at + left - 8);
    }
    return Fold(kSecret1 ^ size, Fold(a ^ kSecret1, b ^ seed));
}

}  // namespace Halvik::Dorrant::IP::internal
