#include "Output.h"

#include <cstdint>
#include <cstdio>

namespace tokencat {

using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFormat;
using Halvik::Dorrant::IP::TokenType;
using Halvik::Dorrant::IP::TokenValueDefinition;

std::string Text(const std::optional<std::string>& text) {
    return text ? *text : "(absent)";
}

const char* NameOf(TokenType type) {
    switch (type) {
        case TokenType::Protocol:
            return "protocol";
        case TokenType::ProtocolField:
            return "field";
        case TokenType::SocketProperty:
            return "socket property";
        case TokenType::PacketType:
            return "packet type";
    }
    return "?";
}

const char* NameOf(TokenFormat format) {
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
            return "decimal (hexadecimal)";
        case TokenFormat::HexadecimalDecimal:
            return "hexadecimal (decimal)";
        case TokenFormat::Text:
            return "text";
    }
    return "?";
}

Table DefinitionTable() {
    return Table({"designator", "display name", "type", "format", "scope"});
}

void AddRow(Table& table, const TokenDefinition& definition) {
    table.Add({Text(definition.Designator()), Text(definition.DisplayName()),
               NameOf(definition.Type()), NameOf(definition.Format()),
               definition.Scope() ? Text(definition.Scope()->Designator()) : ""});
}

std::string ValueText(const TokenValueDefinition& value) {
    const std::int32_t number = value.ValueAsInt();
    const auto bits = static_cast<std::uint32_t>(number);
    const std::string decimal = std::to_string(number);
    char text[16];
    switch (value.Format()) {
        case TokenFormat::Hexadecimal:
            std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(bits));
            return text;
        case TokenFormat::Octal:
            std::snprintf(text, sizeof text, "0%o", static_cast<unsigned>(bits));
            return bits == 0 ? "0" : text;
        case TokenFormat::DecimalHexadecimal:
            std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(bits));
            return decimal + " (" + text + ")";
        case TokenFormat::HexadecimalDecimal:
            std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(bits));
            return std::string(text) + " (" + decimal + ")";
        default:
            return decimal;
    }
}

}  // namespace tokencat
