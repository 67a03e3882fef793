#include "catalogue/TokenText.h"

#include <cstdio>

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

std::string ValueText(std::int32_t value, TokenFormat format) {
    const auto bits = static_cast<unsigned>(static_cast<std::uint32_t>(value));
    char text[16];
    switch (format) {
        case TokenFormat::Hexadecimal:
            std::snprintf(text, sizeof text, "0x%x", bits);
            return text;
        case TokenFormat::Octal:
            if (bits == 0) return "0";
            std::snprintf(text, sizeof text, "0%o", bits);
            return text;
        case TokenFormat::DecimalHexadecimal:
            std::snprintf(text, sizeof text, "0x%x", bits);
            return std::to_string(value) + " (" + text + ")";
        case TokenFormat::HexadecimalDecimal:
            std::snprintf(text, sizeof text, "0x%x", bits);
            return std::string(text) + " (" + std::to_string(value) + ")";
        default:
            return std::to_string(value);
    }
}

}  // namespace Halvik::Dorrant::IP
