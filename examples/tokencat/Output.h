// How tokencat prints definitions and values: the names of types and formats, the columns of a
// definition row, and a value in its format.
#pragma once

#include <optional>
#include <string>

#include "Table.h"
#include "catalogue/TokenDefinition.h"
#include "values/TokenValueDefinition.h"

namespace tokencat {

// The text, or "(absent)".
std::string Text(const std::optional<std::string>& text);

const char* NameOf(Halvik::Dorrant::IP::TokenType type);
const char* NameOf(Halvik::Dorrant::IP::TokenFormat format);

// A table with the columns of a definition: designator, display name, type, format, scope.
Table DefinitionTable();
void AddRow(Table& table, const Halvik::Dorrant::IP::TokenDefinition& definition);

// The value of a value definition as its format shows it: hexadecimal "0xbcb1a6ac" and octal
// "017" from the value's 32 bits, "12 (0xc)" and "0xc (12)" for the two mixed formats, and the
// signed 32-bit value a host reads (ValueAsInt) for every other format.
std::string ValueText(const Halvik::Dorrant::IP::TokenValueDefinition& value);

}  // namespace tokencat
