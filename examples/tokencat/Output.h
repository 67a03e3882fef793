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

// The names of the library (catalogue/TokenText.h), as C strings.
// The value of a value definition as its format shows it (catalogue/TokenText.h's ValueText).
std::string ValueText(const Halvik::Dorrant::IP::TokenValueDefinition& value);

}  // namespace tokencat
