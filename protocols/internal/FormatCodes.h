// The mapping of native display-format codes 0 to 8, shared by token definitions and value
// definitions, which differ only in what an unknown code gives.
#pragma once

#include <array>
#include <cstddef>

#include "contracts/host/TokenFormat.h"
#include "contracts/kosm/Types.h"

namespace Halvik::Dorrant::IP::internal {

constexpr TokenFormat MapFormatCode(KOSM::VTokenFormat code, TokenFormat unknown) noexcept {
    constexpr std::array kByCode = {
        TokenFormat::Default,
        TokenFormat::Decimal,
        TokenFormat::Hexadecimal,
        TokenFormat::Octal,
        TokenFormat::DecimalHexadecimal,
        TokenFormat::HexadecimalDecimal,
        TokenFormat::Text,
        TokenFormat::Bytes,
        TokenFormat::Boolean,
    };
    if (code < 0 || code > 8) return unknown;
    return kByCode[static_cast<std::size_t>(code)];
}

}  // namespace Halvik::Dorrant::IP::internal
