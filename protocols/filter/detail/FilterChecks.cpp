// The checks of meaning. A field whose type the host tells is checked by its type (FilterTypes.h).
// Without one the catalogue knows a field's display format only, so it checks what every field of
// a format shares. Integer formats (decimal, hexadecimal, octal and the mixed ones) are the
// integer types; the boolean format is the boolean type; text and bytes are the string-like and
// byte-like types; the default format stands for every other type (addresses, times, floats,
// protocols...) and is taken as taking anything.
#include <string>

#include "catalogue/TokenType.h"
#include "filter/detail/FilterLiterals.h"
#include "filter/detail/FilterParser.h"
#include "filter/detail/FilterTypes.h"
#include "filter/detail/FilterWords.h"

namespace Halvik::Dorrant::IP::internal {

namespace {

enum class Class : unsigned char { Integer, Boolean, Text, Bytes, Protocol, Other };

Class ClassOfType(FieldType type) noexcept {
    switch (GroupOf(type)) {
        case TypeGroup::Integer:
            return type == FieldType::Eui64 || type == FieldType::IPXNet ? Class::Other
                                                                         : Class::Integer;
        case TypeGroup::Boolean:
            return Class::Boolean;
        case TypeGroup::String:
            return Class::Text;
        case TypeGroup::Bytes:
            return Class::Bytes;
        default:
            return type == FieldType::Protocol ? Class::Protocol : Class::Other;
    }
}

Class ClassOf(const FilterState& state, const TokenDefinition& definition) {
    if (definition.Type() == TokenType::Protocol) return Class::Protocol;
    if (const FieldType type = state.TypeOf(definition); type != FieldType::Unknown) {
        return ClassOfType(type);
    }
    switch (definition.Format()) {
        case TokenFormat::Decimal:
        case TokenFormat::Hexadecimal:
        case TokenFormat::Octal:
        case TokenFormat::DecimalHexadecimal:
        case TokenFormat::HexadecimalDecimal:
            return Class::Integer;
        case TokenFormat::Boolean:
            return Class::Boolean;
        case TokenFormat::Text:
            return Class::Text;
        case TokenFormat::Bytes:
            return Class::Bytes;
        default:
            return Class::Other;
    }
}

// Pairs of classes that no comparison takes (either order).
bool Incompatible(Class a, Class b) noexcept {
    auto one = [](Class x, Class y) {
        return (x == Class::Integer || x == Class::Boolean) &&
               (y == Class::Text || y == Class::Bytes || y == Class::Protocol);
    };
    auto pair = [a, b](Class x, Class y) { return (a == x && b == y) || (a == y && b == x); };
    return one(a, b) || one(b, a) || pair(Class::Text, Class::Protocol) ||
           pair(Class::Text, Class::Bytes) || pair(Class::Bytes, Class::Protocol);
}

const std::string& NameOf(const TokenDefinition& definition) {
    static const std::string none;
    return definition.Designator() ? *definition.Designator() : none;
}

}  // namespace

void FilterParser::CheckExists(const Operand& operand) {
    const std::size_t length = operand.end - operand.begin;
    const std::string_view text = mLexer.Text().substr(operand.begin, length);
    switch (operand.form) {
        case Operand::Form::Field:
        case Operand::Form::Arithmetic:
            return;
        case Operand::Form::Reference:
            // A reference is a value, not a test of presence.
            Semantic(
                operand.begin + 2, length - 3,
                Concat({text.substr(2, length - 3), " is neither a field nor a protocol name."}));
            return;
        case Operand::Form::Function: {
            const Lexeme name = mLexer.Next(operand.begin, false);
            Semantic(name.begin, name.length, "You cannot test whether a function is present.");
            return;
        }
        case Operand::Form::Word:
            Semantic(operand.begin, length,
                     Concat({text, " is neither a field nor a protocol name."}), text);
            return;
        default:
            Semantic(operand.begin, length,
                     Concat({text, " is neither a field nor a protocol name."}));
            return;
    }
}

void FilterParser::CheckLeft(const Operand& left, std::string_view op) {
    if (left.form == Operand::Form::Field && !left.sliced && left.definition &&
        mState.TypeOf(*left.definition) == FieldType::None) {
        // A label has no value: it can only be present.
        const Token& token = mOut.tokens[left.token];
        Semantic(token.begin, token.length,
                 Concat({NameOf(*left.definition), " (type=Label) cannot participate in ", op,
                         " comparison."}));
        return;
    }
    switch (left.form) {
        case Operand::Form::Field:
        case Operand::Form::Function:
        case Operand::Form::Reference:
        case Operand::Form::Arithmetic:
            return;
        default:
            break;
    }
    const std::size_t length = left.end - left.begin;
    const std::string_view text = mLexer.Text().substr(left.begin, length);
    Semantic(left.begin, length,
             Concat({"Left side of \"", op, "\" expression must be a field or function, not ", text,
                     "."}),
             left.form == Operand::Form::Word ? text : std::string_view());
}

void FilterParser::CheckOperator(const Operand& left, std::string_view op) {
    if (left.form != Operand::Form::Field || left.sliced || !left.definition) return;
    if (op != "contains" && op != "matches" && op != "~") return;
    const Class leftClass = ClassOf(mState, *left.definition);
    if (const FieldType type = mState.TypeOf(*left.definition); type != FieldType::Unknown) {
        if (op == "contains" ? TakesContains(type) : TakesMatches(type)) return;
    } else if (leftClass != Class::Integer && leftClass != Class::Boolean) {
        return;
    }
    const Token& token = mOut.tokens[left.token];
    Semantic(token.begin, token.length,
             Concat({NameOf(*left.definition), " cannot participate in ", op, " comparison."}));
}

void FilterParser::CheckSliceable(const Operand& operand) {
    if (!operand.definition) return;
    const Class operandClass = ClassOf(mState, *operand.definition);
    const Token& token = mOut.tokens[operand.token];
    if (const FieldType type = mState.TypeOf(*operand.definition); type != FieldType::Unknown) {
        if (TakesSlice(type)) return;
        Semantic(token.begin, token.length,
                 Concat({"\"", NameOf(*operand.definition), "\" is a ", FieldTypeName(type),
                         " and cannot be sliced into a sequence of bytes."}));
        return;
    }
    if (operandClass != Class::Integer && operandClass != Class::Boolean) return;
    Semantic(token.begin, token.length,
             Concat({"\"", NameOf(*operand.definition), "\" is ",
                     operandClass == Class::Integer ? "an integer" : "a Boolean",
                     " and cannot be sliced into a sequence of bytes."}));
}

// The operand an arithmetic expression's refusal names: the one after a leading minus, or the
// one before the first operator.
std::pair<std::size_t, std::size_t> FilterParser::RefusedOperand(const Operand& expression) const {
    if (expression.unary) return {expression.opBegin + 1, expression.end};
    std::size_t end = expression.opBegin;
    while (end > expression.begin && IsFilterSpace(mLexer.Text()[end - 1])) --end;
    return {expression.begin, end};
}

void FilterParser::CheckArithmetic(const Operand& typed, const Operand& expression) {
    if (expression.opLength == 0 || !typed.definition || typed.sliced) return;
    if (typed.form != Operand::Form::Field && typed.form != Operand::Form::Arithmetic) return;
    const Class typedClass = ClassOf(mState, *typed.definition);
    const std::string_view op = mLexer.Text().substr(expression.opBegin, expression.opLength);
    const bool bitwise = op == "&" || op == "bitwise_and";
    if (const FieldType type = mState.TypeOf(*typed.definition); type != FieldType::Unknown) {
        // Byte strings take arithmetic when the other side's field gives its type.
        if (typedClass == Class::Bytes && &typed != &expression) return;
        if (bitwise ? TakesBitwise(type) : TakesArithmetic(type, op, expression.unary)) return;
        const auto [begin, end] = RefusedOperand(expression);
        Semantic(begin, end - begin, Concat({FieldTypeName(type), " cannot ", op, "."}));
        return;
    }
    const bool refused = typedClass == Class::Boolean || typedClass == Class::Text ||
                         typedClass == Class::Protocol ||
                         // Bytes take arithmetic when the other side's field gives its type.
                         (!bitwise && typedClass == Class::Bytes && &typed == &expression);
    if (!refused) return;
    const char* type = typedClass == Class::Boolean ? "FT_BOOLEAN"
                       : typedClass == Class::Text  ? "FT_STRING"
                       : typedClass == Class::Bytes ? "FT_BYTES"
                                                    : "FT_PROTOCOL";
    const auto [begin, end] = RefusedOperand(expression);
    Semantic(begin, end - begin, Concat({type, " cannot ", op, "."}));
}

void FilterParser::CheckValues(const Operand& left, const Operand& right) {
    if (right.form != Operand::Form::Arithmetic) {
        CheckValue(left, right);
        return;
    }
    // Each literal of an expression is read as a value of the left side's field.
    for (std::size_t at = right.token; at < mOut.tokens.size(); ++at) {
        const Token& token = mOut.tokens[at];
        if (token.begin >= right.end) break;
        Operand atom;
        atom.begin = token.begin;
        atom.end = token.begin + token.length;
        atom.token = at;
        switch (token.kind) {
            case Kind::Unknown:
            case Kind::Number:
            case Kind::Address:
            case Kind::Bytes:
            case Kind::Boolean:
            case Kind::Literal:
                atom.form = Operand::Form::Word;
                break;
            case Kind::String:
            case Kind::RawString:
                atom.form = Operand::Form::String;
                atom.raw = token.kind == Kind::RawString;
                break;
            default:
                continue;
        }
        CheckValue(left, atom);
    }
}

void FilterParser::CheckConstant(const Operand& expression) {
    // An expression that starts with a literal (1 + ip.ttl, "a" & 1).
    if (expression.form != Operand::Form::Arithmetic) return;
    for (std::size_t at = expression.token; at < mOut.tokens.size(); ++at) {
        const Token& token = mOut.tokens[at];
        if (token.begin >= expression.end) return;
        if (token.kind == Kind::Grouping || token.kind == Kind::Arithmetic) continue;
        if (token.definition || token.kind == Kind::Function) return;
        const std::string_view text = mLexer.Text().substr(token.begin, token.length);
        Semantic(token.begin, token.length, "Constant arithmetic expression on the LHS is invalid.",
                 token.kind == Kind::Unknown ? text : std::string_view());
        return;
    }
}

void FilterParser::CheckValue(const Operand& left, const Operand& right) {
    if (left.sliced || left.layered || !left.definition) return;
    const Class leftClass = ClassOf(mState, *left.definition);
    // An expression over an integer field (tcp.flags & 0x02) has the field's type.
    if (left.form != Operand::Form::Field &&
        (left.form != Operand::Form::Arithmetic || leftClass != Class::Integer)) {
        return;
    }
    const std::size_t length = right.end - right.begin;
    const std::string_view text = mLexer.Text().substr(right.begin, length);
    if (right.form == Operand::Form::Field && !right.sliced && right.definition) {
        const FieldType leftType = mState.TypeOf(*left.definition);
        const FieldType rightType = mState.TypeOf(*right.definition);
        const bool typed = leftType != FieldType::Unknown && rightType != FieldType::Unknown &&
                           left.form == Operand::Form::Field;
        if (typed ? !Comparable(leftType, rightType)
                  : Incompatible(leftClass, ClassOf(mState, *right.definition))) {
            Semantic(right.begin, length,
                     Concat({NameOf(*left.definition), " and ", NameOf(*right.definition),
                             " are not of compatible types."}));
        }
        return;
    }
    const FieldType leftType = mState.TypeOf(*left.definition);
    if (left.form == Operand::Form::Field && leftType != FieldType::Unknown &&
        !CheckTyped(leftType, right)) {
        return;
    }
    if (leftClass != Class::Integer && leftClass != Class::Boolean) {
        if (right.form == Operand::Form::Word) {
            mOut.tokens[right.token].kind = LiteralKind(text);
        }
        return;
    }
    const std::string& field = NameOf(*left.definition);
    const bool minus = right.begin < mOut.tokens[right.token].begin;
    std::string_view word = text;
    if (right.form == Operand::Form::String) {
        // A string names a value of the table; one with escapes is taken as it may.
        word = text.substr(right.raw ? 2 : 1, length - (right.raw ? 3 : 2));
        if (word.find('\\') != word.npos) return;
    } else if (right.form == Operand::Form::Word) {
        const Token& wordToken = mOut.tokens[right.token];
        word = mLexer.Text().substr(wordToken.begin, wordToken.length);
    } else {
        return;
    }
    Token& token = mOut.tokens[right.token];
    if (right.form == Operand::Form::Word) {
        if (IsIntegerLiteral(word)) {
            token.kind = Kind::Number;
            return;
        }
        if (leftClass == Class::Boolean && !minus && IsBooleanLiteral(word)) {
            token.kind = Kind::Boolean;
            return;
        }
        // A boolean without texts of its own reads true and false in any letter case.
        if (leftClass == Class::Boolean && !minus && mState.Values(*left.definition).empty() &&
            (EqualsFolded(word, "true") || EqualsFolded(word, "false"))) {
            token.kind = Kind::Boolean;
            return;
        }
    }
    if (!minus) {
        for (const FilterValue& value : mState.Values(*left.definition)) {
            if (EqualsFolded(value.name, word)) {
                if (right.form == Operand::Form::Word) {
                    token.kind = Kind::ValueName;
                    token.definition = left.definition;
                }
                return;
            }
        }
    }
    const FilterValueTable& values = mState.Values(*left.definition);
    const bool table = leftClass == Class::Boolean || !values.empty();
    // A word cut short: a value's name, a boolean literal or a number can still follow from it.
    bool continues = EqualsFolded(word, "0x") || EqualsFolded(word, "0b");
    for (const FilterValue& value : values) {
        if (continues) break;
        continues = StartsFolded(value.name, word);
    }
    if (leftClass == Class::Boolean) {
        for (const std::string_view literal : {"True", "TRUE", "False", "FALSE"}) {
            continues = continues ||
                        (values.empty() ? StartsFolded(literal, word) : literal.starts_with(word));
        }
    }
    if (right.form == Operand::Form::String && !table) {
        Semantic(token.begin, token.length,
                 Concat({field, " cannot be converted from a string (", text, ")."}));
    } else if (table) {
        Semantic(
            token.begin, token.length,
            Concat({"\"", word, "\" cannot be found among the possible values for ", field, "."}),
            {}, continues && right.form == Operand::Form::Word);
    } else {
        Semantic(token.begin, token.length, Concat({"\"", word, "\" is not a valid number."}), {},
                 continues && right.form == Operand::Form::Word);
    }
}

bool FilterParser::CheckTyped(FieldType type, const Operand& right) {
    const std::size_t length = right.end - right.begin;
    const std::string_view text = mLexer.Text().substr(right.begin, length);
    LiteralForm form = LiteralForm::Word;
    std::string_view word;
    const Token& token = mOut.tokens[right.token];
    switch (right.form) {
        case Operand::Form::Word:
            word = mLexer.Text().substr(token.begin, token.length);
            break;
        case Operand::Form::String:
            form = LiteralForm::String;
            word = text.substr(right.raw ? 2 : 1, length - (right.raw ? 3 : 2));
            break;
        case Operand::Form::Character:
            form = LiteralForm::Character;
            word = text;
            break;
        default:
            return true;
    }
    // What contains looks for is a byte string of any length, whatever the field.
    if (form == LiteralForm::Word && right.token > 0 &&
        mOut.tokens[right.token - 1].kind == Kind::Comparison &&
        mLexer.Text().substr(mOut.tokens[right.token - 1].begin,
                             mOut.tokens[right.token - 1].length) == "contains") {
        return true;
    }
    const LiteralVerdict verdict = CheckLiteral(type, form, word, text);
    if (verdict.taken) return true;
    Semantic(token.begin, token.length, verdict.message, {}, verdict.continues);
    return false;
}

void FilterParser::CheckArgument(std::string_view function, const Operand& argument,
                                 std::size_t index) {
    const bool field = argument.form == Operand::Form::Field && !argument.sliced;
    const bool value = field || argument.form == Operand::Form::Function ||
                       argument.form == Operand::Form::Reference ||
                       argument.form == Operand::Form::Arithmetic || argument.sliced;
    const std::size_t length = argument.end - argument.begin;
    const std::string name(function);
    if (function == "max" || function == "min") {
        // The first argument gives the type; the others may be literals of it.
        if (index == 0 && !value) {
            Semantic(argument.begin, length,
                     Concat({"Argument '", mLexer.Text().substr(argument.begin, length),
                             "' is not valid for ", name, "()"}));
        }
    } else if (function == "abs") {
        if (!value) {
            Semantic(argument.begin, length, "Need a field or field-like value on the LHS.");
        } else if (field && argument.definition && !TakesAbs(mState.TypeOf(*argument.definition))) {
            Semantic(argument.begin, length,
                     Concat({"'", mLexer.Text().substr(argument.begin, length),
                             "' is not a valid argument to 'abs'()"}));
        }
    } else if ((function == "upper" || function == "lower") && field && argument.definition &&
               (mState.TypeOf(*argument.definition) != FieldType::Unknown
                    ? !IsStringType(mState.TypeOf(*argument.definition))
                    : ClassOf(mState, *argument.definition) != Class::Text &&
                          ClassOf(mState, *argument.definition) != Class::Other)) {
        // A field whose type, or else format, tells it holds no text: upper(ip.ttl), lower(tcp).
        Semantic(argument.begin, length,
                 Concat({"Only string type fields can be used as parameter for ", name, "()"}));
    } else if (ArityOf(function).most != 0 && !field) {
        // len, count, string, upper, lower: a field as it stands.
        Semantic(argument.begin, length,
                 function == "upper" || function == "lower"
                     ? Concat({"Only string type fields can be used as parameter for ", name, "()"})
                     : Concat({"Only fields can be used as parameter for ", name, "()"}));
    }
}

}  // namespace Halvik::Dorrant::IP::internal
