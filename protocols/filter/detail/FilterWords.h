// The reserved words of the filter language (operators spelt as words, keywords, functions),
// and small helpers over words and names that the parser and the completion share. Any thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/TokenDefinition.h"
#include "finder/TokenFinder.h"

namespace Halvik::Dorrant::IP::internal {

// The parts one after the other (a message).
std::string Concat(std::initializer_list<std::string_view> parts);

// eq ne gt lt ge le any_eq all_ne all_eq any_ne contains matches.
bool IsComparisonWord(std::string_view word) noexcept;
// A word that can never be an operand: the comparison words, and or not in any all bitwise_and.
bool IsReservedWord(std::string_view word) noexcept;

// The functions, in the order completion lists them.
std::span<const std::string_view> FunctionNames() noexcept;
struct FunctionArity {
    std::size_t least = 0;  // both 0: no such function
    std::size_t most = 0;
};
FunctionArity ArityOf(std::string_view function) noexcept;

// The length of the escape that starts text (a backslash and what follows), or 0 if it is none.
std::size_t EscapeSpan(std::string_view text) noexcept;

// A slice's or layer range's item: i, i:j, i-j, :j, i: (offsets optionally signed).
bool IsSliceRange(std::string_view item) noexcept;

// The near matches of a name, in its case and folded to lower case, nearest first, at most limit.
std::vector<std::shared_ptr<TokenDefinition>> NearMatchesFolded(const TokenFinder& finder,
                                                                std::string_view name,
                                                                std::size_t limit);
// Whether word is the start, and not the whole, of a reserved word or a function's name.
bool IsPrefixOfReserved(std::string_view word) noexcept;
// Whether typing on after name can make a designator, a keyword or a function's name.
bool IsPrefixOfName(const TokenFinder& finder, std::string_view name);
// Whether typing on after word can make another operand: a longer designator, a keyword or a
// function's name, and with literals also a number, an address or a byte string (a word that
// starts with a digit, or of hex digits, dots, colons and dashes).
bool CouldGoOn(const TokenFinder& finder, std::string_view word, bool literals);

// Whether text, which starts with a backslash and ends the filter, is an escape cut short by that
// end: \, \x, \u12, \U0001F6.
bool IsEscapeCut(std::string_view text) noexcept;

// message made printable and short: each byte below 0x20, 0x7f and each byte of no UTF-8
// character as \xHH; each word (a run without a space) longer than 48 bytes cut to its first 40
// and "...", its closing quote and full stop kept; a message still longer than 480 bytes cut in
// its middle.
std::string PrintableMessage(std::string_view message);

}  // namespace Halvik::Dorrant::IP::internal
