#include "Output.h"

#include "catalogue/TokenText.h"

namespace tokencat {

using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFormat;
using Halvik::Dorrant::IP::TokenType;
using Halvik::Dorrant::IP::TokenValueDefinition;

std::string Text(const std::optional<std::string>& text) {
    return text ? *text : "(absent)";
}

const char* NameOf(TokenType type) {
    return Halvik::Dorrant::IP::TypeName(type).data();
}

const char* NameOf(TokenFormat format) {
    return Halvik::Dorrant::IP::FormatName(format).data();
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
    return Halvik::Dorrant::IP::ValueText(value.ValueAsInt(), value.Format());
}

}  // namespace tokencat
