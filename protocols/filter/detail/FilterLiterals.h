// The literals of the filter language, told apart by their spelling alone: numbers, addresses,
// byte strings and the boolean words. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "filter/FilterAnalyzer.h"

namespace Halvik::Dorrant::IP::internal {

// An integer as the compiler reads one: decimal, 0x hexadecimal, 0b binary, 0 octal (no sign:
// a minus is an operator of its own).
bool IsIntegerLiteral(std::string_view word) noexcept;

// True TRUE False FALSE.
bool IsBooleanLiteral(std::string_view word) noexcept;

// The kind of a bare word that names nothing of the catalogue: Number, Address, Bytes, Boolean,
// or Literal (a host name, a time, a word a field of the default format may take).
FilterAnalyzer::TokenKind LiteralKind(std::string_view word) noexcept;

// Where a word holding a colon stops being a literal (the compiler's scanner takes the longest
// address or byte string before it, and what follows it is out of place); npos when the whole word
// is an IPv6 address or a byte string, or holds no colon.
std::size_t BadColonAt(std::string_view word) noexcept;
// Whether typing on after word can make an IPv6 address or a byte string of it.
bool CouldBeAddress(std::string_view word) noexcept;

// text with its ASCII letters in lower case.
std::string Lowered(std::string_view text);

// Whether letters compare equal, ASCII letters folded.
bool EqualsFolded(std::string_view a, std::string_view b) noexcept;
// Whether text starts with prefix, ASCII letters folded.
bool StartsFolded(std::string_view text, std::string_view prefix) noexcept;

}  // namespace Halvik::Dorrant::IP::internal
