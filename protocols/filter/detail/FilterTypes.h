// What a field's fundamental type takes in a display filter, as the analyser's compiler decides
// it: operators, comparisons with other fields, and literals. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "filter/FieldType.h"

namespace Halvik::Dorrant::IP::internal {

// The groups of types whose fields compare with each other.
enum class TypeGroup : unsigned char {
    Unknown,  // not told: checked by display format
    None,     // a label: compares with nothing
    Integer,  // chars, integers of every width and sign, frame numbers, EUI-64s, IPX networks
    Boolean,
    Float,  // float, double
    String,
    Bytes,  // bytes, Ethernet addresses, GUIDs, OIDs, and the other byte strings
    Own,    // compares only with its own type: times, addresses, protocols, IEEE 11073 floats
};
TypeGroup GroupOf(FieldType type) noexcept;

// Whether a field of type left can be compared with one of type right (in that order: an
// integer takes a boolean, not the other way round).
bool Comparable(FieldType left, FieldType right) noexcept;

bool TakesContains(FieldType type) noexcept;
bool TakesMatches(FieldType type) noexcept;
bool TakesSlice(FieldType type) noexcept;
bool TakesBitwise(FieldType type) noexcept;
// op: + - * / %, or "-" with unary for a leading minus.
bool TakesArithmetic(FieldType type, std::string_view op, bool unary) noexcept;
bool IsStringType(FieldType type) noexcept;
// Whether abs() takes a field of type.
bool TakesAbs(FieldType type) noexcept;

// Whether the completion offers op (a comparison, in, contains, matches, &, [, #) after a field of
// type.
bool TypeTakesOperator(FieldType type, std::string_view op) noexcept;

// A literal as the compiler reads it against a field of type, for the types whose literals this
// checks (floats, times, addresses, integer widths); the others, and a type not told, take it.
enum class LiteralForm : unsigned char { Word, String, Character };
struct LiteralVerdict {
    bool taken = true;
    bool continues = false;  // refused, but typing on after it can make it right
    std::string message;
};
// word: the literal's text (a string's body without its quotes, a number without its minus);
// text: as written.
LiteralVerdict CheckLiteral(FieldType type, LiteralForm form, std::string_view word,
                            std::string_view text);

}  // namespace Halvik::Dorrant::IP::internal
