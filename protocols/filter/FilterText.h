// The names of a filter analysis's verdicts, token kinds and suggestion kinds: one spelling for
// every host (tokencat check's table, tokencat serve's JSON, the comparison with the analyser's
// compiler).
//
//   VerdictName(FilterAnalyzer::Verdict::Incomplete)              // "incomplete"
//   TokenKindName(FilterAnalyzer::TokenKind::FieldReference)      // "field_reference"
//   SuggestionKindName(FilterAnalyzer::SuggestionKind::Operator)  // "operator"
//   ErrorKindName(FilterAnalyzer::ErrorKind::UnknownName)         // "unknown_name"
//
// Names are lower-case ASCII words joined by '_' (the enumerators' names), so that they stand as
// they are in JSON, TSV and a URL. A code outside the enumerations gets the name of the last
// resort of each: "invalid", "unknown", "field", "type".
//
// Ownership and threading: the names are static strings; every function may be called from any
// thread. Failures: none.
#pragma once

#include <string_view>

#include "ProtocolsExport.h"
#include "filter/FilterAnalyzer.h"

namespace Halvik::Dorrant::IP {

// "valid", "incomplete", "invalid".
HDIP_PROTOCOLS_EXPORT std::string_view VerdictName(FilterAnalyzer::Verdict verdict) noexcept;

// "field", "protocol", "function", "field_reference", "comparison", "logical", "arithmetic",
// "keyword", "number", "string", "raw_string", "character", "bytes", "address", "boolean",
// "value_name", "literal", "set", "slice", "layer", "parenthesis", "separator", "grouping",
// "unknown".
HDIP_PROTOCOLS_EXPORT std::string_view TokenKindName(FilterAnalyzer::TokenKind kind) noexcept;

// "field", "function", "operator", "value", "logical".
HDIP_PROTOCOLS_EXPORT std::string_view SuggestionKindName(
    FilterAnalyzer::SuggestionKind kind) noexcept;

// "none", "unexpected_end", "unexpected", "bad_character", "bad_literal", "bad_range", "too_deep",
// "unknown_name", "unknown_function", "arguments", "unknown_reference", "type".
HDIP_PROTOCOLS_EXPORT std::string_view ErrorKindName(FilterAnalyzer::ErrorKind kind) noexcept;

}  // namespace Halvik::Dorrant::IP
