#include "filter/detail/FilterCompletion.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "catalogue/TokenText.h"
#include "filter/detail/FilterLexer.h"
#include "filter/detail/FilterLiterals.h"
#include "filter/detail/FilterParser.h"
#include "filter/detail/FilterTypes.h"
#include "filter/detail/FilterWords.h"

namespace Halvik::Dorrant::IP::internal {

namespace {

using Suggestion = FilterAnalyzer::Suggestion;
using SuggestionKind = FilterAnalyzer::SuggestionKind;

struct Operator {
    std::string_view text;
    std::string_view meaning;
    unsigned classes;  // the format classes that take it
};

// Format classes as bits.
constexpr unsigned kInteger = 1, kBoolean = 2, kText = 4, kBytes = 8, kOther = 16;
constexpr unsigned kAll = kInteger | kBoolean | kText | kBytes | kOther;
constexpr unsigned kNotInteger = kText | kBytes | kOther;

constexpr std::array<Operator, 18> kOperators = {{
    {"==", "equal (any)", kAll},
    {"!=", "not equal (all)", kAll},
    {"===", "equal (all)", kAll},
    {"!==", "not equal (any)", kAll},
    {">", "greater than", kAll & ~kBoolean},
    {"<", "less than", kAll & ~kBoolean},
    {">=", "greater than or equal to", kAll & ~kBoolean},
    {"<=", "less than or equal to", kAll & ~kBoolean},
    {"in", "member of a set", kAll},
    {"not in", "not a member of a set", kAll},
    {"contains", "contains a value", kNotInteger},
    {"matches", "matches a regular expression", kNotInteger},
    {"~", "matches a regular expression", kNotInteger},
    {"&", "bitwise and", kInteger | kOther},
    {"[", "slice", kText | kBytes | kOther},
    {"#", "layer", kAll},
    {"eq", "equal (any)", kAll},
    {"ne", "not equal (all)", kAll},
}};

unsigned ClassBit(const TokenDefinition& definition) noexcept {
    if (definition.Type() == TokenType::Protocol) return kOther;
    switch (definition.Format()) {
        case TokenFormat::Decimal:
        case TokenFormat::Hexadecimal:
        case TokenFormat::Octal:
        case TokenFormat::DecimalHexadecimal:
        case TokenFormat::HexadecimalDecimal:
            return kInteger;
        case TokenFormat::Boolean:
            return kBoolean;
        case TokenFormat::Text:
            return kText;
        case TokenFormat::Bytes:
            return kBytes;
        default:
            return kOther;
    }
}

// A value as a literal of its field's format: the mixed formats by their first part; a range by
// its low end; a value past 32 bits in full.
std::string ValueLiteral(const FilterValue& value, TokenFormat format) {
    if (format == TokenFormat::DecimalHexadecimal) format = TokenFormat::Decimal;
    if (format == TokenFormat::HexadecimalDecimal) format = TokenFormat::Hexadecimal;
    const auto low = static_cast<std::int64_t>(value.low);
    if (value.isSigned && low >= INT32_MIN && low <= INT32_MAX) {
        return ValueText(static_cast<std::int32_t>(low), format);
    }
    FilterValue single = value;
    single.high = single.low;
    return single.Text(format == TokenFormat::Hexadecimal);
}

bool IsOperatorByte(char c) noexcept {
    return c != '\0' && std::string_view("=!<>&|~").find(c) != std::string_view::npos;
}

class Builder {
  public:
    Builder(const FilterState& state, std::size_t limit) : mState(state), mLimit(limit) {}

    void Add(SuggestionKind kind, std::string text, std::string detail,
             std::shared_ptr<TokenDefinition> definition = {}) {
        ++mOut.total;
        if (mOut.suggestions.size() >= mLimit) return;
        mOut.suggestions.push_back(
            {kind, std::move(text), std::move(detail), std::move(definition)});
    }

    void Fields(std::string_view prefix) {
        const std::string lower = Lowered(prefix);
        const std::size_t room =
            mLimit > mOut.suggestions.size() ? mLimit - mOut.suggestions.size() : 0;
        const auto components = mState.finder.CompleteComponents(lower, room);
        if (components.total > 0) {
            for (const auto& component : components.components) {
                auto definition =
                    component.designator ? mState.finder.Find(component.text) : nullptr;
                std::string detail =
                    definition ? WithType(definition->DisplayName().value_or(""), *definition)
                               : std::string();
                mOut.suggestions.push_back({SuggestionKind::Field, component.text,
                                            std::move(detail), std::move(definition)});
            }
            mOut.total += components.total;
            return;
        }
        const auto folded =
            mState.finder.Complete(prefix, room, TokenFinder::Kind::Any, TokenFinder::Case::Folded);
        for (const auto& definition : folded.matches) {
            mOut.suggestions.push_back(
                {SuggestionKind::Field, definition->Designator().value_or(""),
                 WithType(definition->DisplayName().value_or(""), *definition), definition});
        }
        mOut.total += folded.total;
    }

    void Functions(std::string_view prefix) {
        for (const std::string_view name : FunctionNames()) {
            if (StartsFolded(name, prefix)) {
                Add(SuggestionKind::Function, std::string(name) + "(", "function");
            }
        }
    }

    void Operators(std::string_view prefix, const std::shared_ptr<TokenDefinition>& field) {
        const unsigned bit = field ? ClassBit(*field) : kAll;
        const FieldType type = field ? mState.TypeOf(*field) : FieldType::Unknown;
        for (const Operator& op : kOperators) {
            // A told type decides; without one, the field's format.
            const bool takes = type != FieldType::Unknown ? TypeTakesOperator(type, op.text)
                                                          : (op.classes & bit) != 0;
            if (!takes || !StartsFolded(op.text, prefix)) continue;
            if (prefix.empty() && (op.text == "eq" || op.text == "ne")) continue;
            Add(SuggestionKind::Operator, std::string(op.text), std::string(op.meaning), field);
        }
    }

    // Whether the field had values to offer.
    bool Values(std::string_view prefix, const std::shared_ptr<TokenDefinition>& field) {
        if (!field) return false;
        if (field->Format() == TokenFormat::Boolean) {
            for (const std::string_view word : {"True", "False"}) {
                if (StartsFolded(word, prefix))
                    Add(SuggestionKind::Value, std::string(word), "", field);
            }
            return true;
        }
        const FilterValueTable& table = mState.Values(*field);
        if (table.empty()) return false;
        for (const FilterValue& value : table) {
            std::string text = ValueLiteral(value, field->Format());
            if (!prefix.empty() && !StartsFolded(value.name, prefix) &&
                !StartsFolded(text, prefix)) {
                continue;
            }
            // A range says its ends, a merged table's row which table it is of.
            std::string detail = value.name;
            if (value.IsRange()) detail += " [" + value.Text(text.starts_with("0x")) + "]";
            if (!value.table.empty()) detail += " (" + value.table + ")";
            Add(SuggestionKind::Value, std::move(text), std::move(detail), field);
        }
        return true;
    }

    void Logical(std::string_view prefix, bool close) {
        for (const std::string_view word : {"and", "or", "&&", "||"}) {
            if (StartsFolded(word, prefix)) Add(SuggestionKind::Logical, std::string(word), "");
        }
        if (close && prefix.empty()) Add(SuggestionKind::Logical, ")", "");
    }

    FilterAnalyzer::Completion Take() && { return std::move(mOut); }

  private:
    // A field's display name with the type the host tells: "Source Port (uint16)".
    std::string WithType(std::string name, const TokenDefinition& definition) const {
        const FieldType type = mState.TypeOf(definition);
        if (type == FieldType::Unknown || definition.Type() == TokenType::Protocol) return name;
        return name + " (" + std::string(FieldTypeName(type)) + ")";
    }

    const FilterState& mState;
    std::size_t mLimit;
    FilterAnalyzer::Completion mOut;
};

}  // namespace

FilterAnalyzer::Completion CompleteAt(const FilterState& state, std::string_view text,
                                      std::size_t cursor, std::size_t limit) {
    // The word (or the operator) at the cursor: the span a suggestion replaces.
    std::size_t begin = cursor;
    std::size_t end = cursor;
    if (begin > 0 && IsOperatorByte(text[begin - 1])) {
        while (begin > 0 && IsOperatorByte(text[begin - 1])) --begin;
        while (end < text.size() && IsOperatorByte(text[end])) ++end;
    } else {
        while (begin > 0 && IsWordByte(text[begin - 1])) --begin;
        while (begin < cursor && text[begin] == '-') ++begin;
        while (end < text.size() && IsWordByte(text[end])) ++end;
    }
    const std::string_view prefix = text.substr(begin, cursor - begin);

    FilterAnalyzer::Analysis before;
    FilterParser parser(state, text.substr(0, begin), before);
    parser.Run();
    const EndContext& context = parser.AtEnd();

    Builder builder(state, limit);
    if (context.expect & kExpectOperator) builder.Operators(prefix, context.field);
    if (context.expect & kExpectValue) {
        // A field without values to offer may be compared with another field: designators once a
        // word is begun, nothing on an empty word (a literal is what usually follows, and the
        // whole catalogue would be no help).
        if (!builder.Values(prefix, context.field) && !prefix.empty()) builder.Fields(prefix);
    }
    if (context.expect & kExpectOperand) {
        builder.Fields(prefix);
        builder.Functions(prefix);
    }
    if (context.expect & (kExpectLogical | kExpectClose)) {
        builder.Logical(prefix, (context.expect & kExpectClose) != 0);
    }
    FilterAnalyzer::Completion completion = std::move(builder).Take();
    completion.begin = begin;
    completion.length = end - begin;
    return completion;
}

}  // namespace Halvik::Dorrant::IP::internal
