#include "filter/FilterText.h"

namespace Halvik::Dorrant::IP {

std::string_view TokenKindName(FilterAnalyzer::TokenKind kind) noexcept {
    using Kind = FilterAnalyzer::TokenKind;
    switch (kind) {
        case Kind::Field:
            return "field";
        case Kind::Protocol:
            return "protocol";
        case Kind::Function:
            return "function";
        case Kind::FieldReference:
            return "field_reference";
        case Kind::Comparison:
            return "comparison";
        case Kind::Logical:
            return "logical";
        case Kind::Arithmetic:
            return "arithmetic";
        case Kind::Keyword:
            return "keyword";
        case Kind::Number:
            return "number";
        case Kind::String:
            return "string";
        case Kind::RawString:
            return "raw_string";
        case Kind::Character:
            return "character";
        case Kind::Bytes:
            return "bytes";
        case Kind::Address:
            return "address";
        case Kind::Boolean:
            return "boolean";
        case Kind::ValueName:
            return "value_name";
        case Kind::Literal:
            return "literal";
        case Kind::Set:
            return "set";
        case Kind::Slice:
            return "slice";
        case Kind::Layer:
            return "layer";
        case Kind::Parenthesis:
            return "parenthesis";
        case Kind::Separator:
            return "separator";
        case Kind::Grouping:
            return "grouping";
        case Kind::Unknown:
            return "unknown";
    }
    return "unknown";
}

std::string_view SuggestionKindName(FilterAnalyzer::SuggestionKind kind) noexcept {
    using Kind = FilterAnalyzer::SuggestionKind;
    switch (kind) {
        case Kind::Field:
            return "field";
        case Kind::Function:
            return "function";
        case Kind::Operator:
            return "operator";
        case Kind::Value:
            return "value";
        case Kind::Logical:
            return "logical";
    }
    return "field";
}

std::string_view VerdictName(FilterAnalyzer::Verdict verdict) noexcept {
    switch (verdict) {
        case FilterAnalyzer::Verdict::Valid:
            return "valid";
        case FilterAnalyzer::Verdict::Incomplete:
            return "incomplete";
        case FilterAnalyzer::Verdict::Invalid:
            return "invalid";
    }
    return "invalid";
}

std::string_view ErrorKindName(FilterAnalyzer::ErrorKind kind) noexcept {
    using Kind = FilterAnalyzer::ErrorKind;
    switch (kind) {
        case Kind::None:
            return "none";
        case Kind::UnexpectedEnd:
            return "unexpected_end";
        case Kind::Unexpected:
            return "unexpected";
        case Kind::BadCharacter:
            return "bad_character";
        case Kind::BadLiteral:
            return "bad_literal";
        case Kind::BadRange:
            return "bad_range";
        case Kind::TooDeep:
            return "too_deep";
        case Kind::UnknownName:
            return "unknown_name";
        case Kind::UnknownFunction:
            return "unknown_function";
        case Kind::Arguments:
            return "arguments";
        case Kind::UnknownReference:
            return "unknown_reference";
        case Kind::Type:
            return "type";
    }
    return "type";
}

}  // namespace Halvik::Dorrant::IP
