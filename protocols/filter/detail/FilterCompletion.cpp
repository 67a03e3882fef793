#include "filter/detail/FilterCompletion.h"

#include <algorithm>
#include <array>
#include <cstddef>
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
    const bool hexadecimal = format == TokenFormat::Hexadecimal;
    // A negative one in hex by its magnitude: its two's complement overflows a signed field.
    if (hexadecimal && value.isSigned && low < 0) {
        single.low = single.high = ~value.low + 1;
        single.isSigned = false;
        return "-" + single.Text(true);
    }
    return single.Text(hexadecimal);
}

// The order a person looks for a name in: letters folded, then '-', then digits, then '_'; a
// dot before all, so that a name's own components come right after it.
int Collation(char c) noexcept {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '.') return 0;
    if (c >= 'a' && c <= 'z') return 1 + (c - 'a');
    if (c == '-') return 30;
    if (c >= '0' && c <= '9') return 40 + (c - '0');
    if (c == '_') return 60;
    return 70 + static_cast<unsigned char>(c);
}

// Whether completion lists a before b after the prefix typed: the name typed itself first, then
// names whose next component starts with a letter before those that start with '_' or a digit,
// shorter names first (tcp before tcap and tc_nv), then in Collation order, then in byte order.
bool ListedBefore(std::string_view a, std::string_view b, std::string_view prefix) noexcept {
    const bool exactA = EqualsFolded(a, prefix), exactB = EqualsFolded(b, prefix);
    if (exactA != exactB) return exactA;
    auto odd = [&](std::string_view name) {
        std::size_t at = prefix.rfind('.');
        at = at == std::string_view::npos ? 0 : at + 1;
        if (at >= name.size()) return false;
        const char c = name[at];
        return c == '_' || (c >= '0' && c <= '9');
    };
    const bool oddA = odd(a), oddB = odd(b);
    if (oddA != oddB) return oddB;
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int x = Collation(a[i]), y = Collation(b[i]);
        if (x != y) return x < y;
    }
    return a < b;
}

// Whether a value's name can stand for its number as a bare word of a filter.
bool IsBareName(const FilterState& state, std::string_view name) {
    if (name.empty() || !IsWordStart(name.front()) || name.front() == '.' || name.front() == ':' ||
        IsReservedWord(name) || IsIntegerLiteral(name)) {
        return false;
    }
    for (const char c : name) {
        if (!IsWordByte(c) || c == ':') return false;
    }
    return !state.finder.Find(name);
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
        // All of them, to be put in order (the components below a prefix are a few thousand at
        // most: the protocols, below the empty one).
        auto components = mState.finder.CompleteComponents(lower, static_cast<std::size_t>(-1));
        if (components.total > 0) {
            auto& list = components.components;
            const std::size_t kept = std::min(room, list.size());
            std::partial_sort(
                list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept), list.end(),
                [&](const auto& a, const auto& b) { return ListedBefore(a.text, b.text, lower); });
            list.resize(kept);
            for (const auto& component : list) {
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
        // Designators with capitals of their own (a few of the catalogue's): the first thousands
        // put in order.
        constexpr std::size_t kOrdered = 4096;
        auto folded = mState.finder.Complete(prefix, std::max(room, kOrdered),
                                             TokenFinder::Kind::Any, TokenFinder::Case::Folded);
        auto& matches = folded.matches;
        const std::size_t kept = std::min(room, matches.size());
        std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(kept),
                          matches.end(), [&](const auto& a, const auto& b) {
                              return ListedBefore(a->Designator().value_or(""),
                                                  b->Designator().value_or(""), lower);
                          });
        matches.resize(kept);
        for (const auto& definition : matches) {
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
            const bool byNumber = StartsFolded(text, prefix);
            if (!prefix.empty() && !StartsFolded(value.name, prefix) && !byNumber) continue;
            // A range says its ends, a merged table's row which table it is of.
            std::string ends;
            if (value.IsRange())
                ends += " [" + value.Text(text.find("0x") != std::string::npos) + "]";
            if (!value.table.empty()) ends += " (" + value.table + ")";
            // The user's word is kept: after "T", TCP (6), not 6.
            if (!prefix.empty() && !byNumber && IsBareName(mState, value.name)) {
                Add(SuggestionKind::Value, value.name, std::move(text) + ends, field);
                continue;
            }
            Add(SuggestionKind::Value, std::move(text), value.name + ends, field);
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
        // After a digit a number is being typed, not a designator (6lowpan after ip.version == 6).
        const bool digit = !prefix.empty() && prefix.front() >= '0' && prefix.front() <= '9';
        if (!builder.Values(prefix, context.field) && !prefix.empty() && !digit) {
            builder.Fields(prefix);
        }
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
    completion.prefix = cursor - begin;
    return completion;
}

}  // namespace Halvik::Dorrant::IP::internal
