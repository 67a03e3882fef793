/*
 * Turns token types, display formats and 32-bit values into text through plain switches that keep
 * no state. The two name functions return views of string literals, while ValueText builds a new
 * string, sending its hexadecimal and octal parts through Unsigned and its signed decimals through
 * std::to_string.
 */
#include "catalogue/TokenText.h"

#include <array>
#include <charconv>

namespace Halvik::Dorrant::IP {

std::string_view TypeName(TokenType type) noexcept {
    switch (type) {
        case TokenType::Protocol:
            return "protocol";
        case TokenType::ProtocolField:
            return "field";
        case TokenType::SocketProperty:
            return "socket_property";
        case TokenType::PacketType:
            return "packet_type";
    }
    // Reached only by a value cast from outside the enumeration; with no default label, -Wswitch
    // can still report an enumerator left out above.
    return "unknown";
}

std::string_view FormatName(TokenFormat format) noexcept {
    switch (format) {
        case TokenFormat::Unknown:
            return "unknown";
        case TokenFormat::Boolean:
            return "boolean";
        case TokenFormat::Bytes:
            return "bytes";
        case TokenFormat::Default:
            return "default";
        case TokenFormat::Decimal:
            return "decimal";
        case TokenFormat::Hexadecimal:
            return "hexadecimal";
        case TokenFormat::Octal:
            return "octal";
        case TokenFormat::DecimalHexadecimal:
            return "decimal_hexadecimal";
        case TokenFormat::HexadecimalDecimal:
            return "hexadecimal_decimal";
        case TokenFormat::Text:
            return "text";
    }
    return "unknown";
}

namespace {

// The 32 bits in a base, with its prefix ("0x", or "0" for a non-zero octal value).
std::string Unsigned(std::uint32_t bits, int base) {
    // Octal needs the most room, 11 digits for 0xffffffff, so to_chars cannot run out of space and
    // its error code goes unread.
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), bits, base).ptr;
    // Zero already prints as "0", so an octal prefix would make it "00"; 15 gives "17", then
    // "017".
    std::string text(base == 16 ? "0x" : (base == 8 && bits != 0 ? "0" : ""));
    text.append(digits.data(), end);
    return text;
}

}  // namespace

std::string ValueText(std::int32_t value, TokenFormat format) {
    // The conversion is modulo 2^32, so -1 becomes 0xffffffff and DecimalHexadecimal yields "-1
    // (0xffffffff)".
    const auto bits = static_cast<std::uint32_t>(value);
    switch (format) {
        case TokenFormat::Hexadecimal:
            return Unsigned(bits, 16);
        case TokenFormat::Octal:
            return Unsigned(bits, 8);
        case TokenFormat::DecimalHexadecimal:
            return std::to_string(value) + " (" + Unsigned(bits, 16) + ")";
        case TokenFormat::HexadecimalDecimal:
            return Unsigned(bits, 16) + " (" + std::to_string(value) + ")";
        default:
            return std::to_string(value);
    }
}

}  // namespace Halvik::Dorrant::IP
