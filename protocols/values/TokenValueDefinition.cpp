/*
 * Copies one native value record into an object that owns its text, and decodes up to four
 * little-endian value bytes into a signed integer.
 */
#include "values/TokenValueDefinition.h"

#include <array>
#include <cstring>

#include "internal/FormatCodes.h"

namespace Halvik::Dorrant::IP {

namespace {

std::int32_t DecodeValue(std::uint32_t size, const void* data) noexcept {
    if (size == 0 || size > 4 || !data) return 0;
    std::array<unsigned char, 4> bytes{};
    std::memcpy(bytes.data(), data, size);
    // Shifts make the result independent of the host's byte order. Bytes 34 12 with size 2 give
    // 0x1234 (4660), a lone FF gives 255, and FF FF FF FF gives -1.
    const std::uint32_t value = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                                (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
    return static_cast<std::int32_t>(value);  // two's complement, well defined since C++20
}

}  // namespace

TokenValueDefinition::TokenValueDefinition(const KOSM::VValueDefinition* valueDefinition) {
    if (!valueDefinition) return;
    mDesignator =
        valueDefinition->designator ? std::string(valueDefinition->designator) : std::string();
    mFormat = internal::MapFormatCode(valueDefinition->format, TokenFormat::Default);
    mValueAsInt = DecodeValue(valueDefinition->valueSize, valueDefinition->valueData);
}

}  // namespace Halvik::Dorrant::IP
