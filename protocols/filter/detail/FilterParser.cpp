#include "filter/detail/FilterParser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include "catalogue/TokenType.h"
#include "filter/detail/FilterLiterals.h"
#include "filter/detail/FilterWords.h"

namespace Halvik::Dorrant::IP::internal {

using Verdict = FilterAnalyzer::Verdict;

namespace {

// Whether typing on after word can make a byte string of it: pairs of hex digits between colons,
// the last one possibly short.
bool CouldBeBytes(std::string_view word) noexcept {
    std::size_t run = 0;
    for (const char c : word) {
        if (c == ':') {
            if (run != 2) return false;
            run = 0;
            continue;
        }
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex || ++run > 2) return false;
    }
    return true;
}

}  // namespace

const Lexeme& FilterParser::Peek() {
    // Past an overflow the descent only unwinds: it sees the end (and the parse starts anew).
    if (mOverflow) {
        mPeeked = Lexeme{};
        mPeeked.begin = mLexer.Text().size();
        mHavePeek = false;
        return mPeeked;
    }
    if (!mHavePeek || mPeekInSlice != mInSlice) {
        mPeeked = mLexer.Next(mPos, mInSlice);
        mHavePeek = true;
        mPeekInSlice = mInSlice;
    }
    return mPeeked;
}

Lexeme FilterParser::Take() {
    const Lexeme lexeme = Peek();
    mPos = lexeme.End();
    mHavePeek = false;
    if (lexeme.type != LexemeType::End && !mFailed) {
        // One symbol more than the compiler's parser holds: it drops it and all before it.
        if (mStack >= kStackEntries) {
            mOverflow = true;
            mOverflowAt = lexeme.End();
            mFailed = true;
        } else {
            ++mStack;
        }
    }
    return lexeme;
}

bool FilterParser::AtEndExpecting(unsigned expect, const std::shared_ptr<TokenDefinition>& field) {
    if (Peek().type != LexemeType::End) return false;
    mEnd.expect |= expect;
    if (field && !mEnd.field) mEnd.field = field;
    return true;
}

bool FilterParser::PeekWord(std::string_view word) {
    const Lexeme& next = Peek();
    return next.type == LexemeType::Word && TextOf(next) == word;
}

void FilterParser::Add(Kind kind, std::size_t begin, std::size_t length,
                       std::shared_ptr<TokenDefinition> definition) {
    mOut.tokens.push_back({kind, begin, length, std::move(definition)});
}

void FilterParser::Fail(Verdict verdict, ErrorKind kind, std::size_t begin, std::size_t length,
                        std::string message) {
    if (mFailed) return;
    mFailed = true;
    mOut.verdict = verdict;
    mOut.error.kind = kind;
    mOut.error.begin = begin;
    mOut.error.length = length;
    mOut.error.message = std::move(message);
}

void FilterParser::FailUnexpected(const Lexeme& lexeme) {
    if (lexeme.type == LexemeType::End) {
        Fail(Verdict::Incomplete, ErrorKind::UnexpectedEnd, mLexer.Text().size(), 0,
             "Unexpected end of filter expression.");
        return;
    }
    const std::string_view text = TextOf(lexeme);
    // What is cut short at the end can still become what was expected: "an" and, "=" ==, "&" &&,
    // "!" !=, "." .., the "/" of an address's prefix length.
    if (lexeme.End() == mLexer.Text().size()) {
        const bool slash =
            text == "/" && lexeme.begin > 0 && IsWordByte(mLexer.Text()[lexeme.begin - 1]);
        const bool operatorStart = text == "=" || text == "|" || text == "$" || text == "&" ||
                                   text == "!" || text == "." || slash;
        if (operatorStart || (lexeme.type == LexemeType::Word && IsPrefixOfReserved(text))) {
            Fail(Verdict::Incomplete, ErrorKind::Unexpected, lexeme.begin, lexeme.length,
                 Concat({"\"", text, "\" was unexpected in this context."}));
            return;
        }
    }
    if (lexeme.type == LexemeType::Bad && static_cast<unsigned char>(text.front()) >= 0x80) {
        Fail(Verdict::Invalid, ErrorKind::BadCharacter, lexeme.begin, 1,
             "Non-printable ASCII characters may only appear inside double-quotes.");
        return;
    }
    Fail(Verdict::Invalid,
         lexeme.type == LexemeType::Bad ? ErrorKind::BadCharacter : ErrorKind::Unexpected,
         lexeme.begin, lexeme.length, Concat({"\"", text, "\" was unexpected in this context."}));
}

void FilterParser::Semantic(std::size_t begin, std::size_t length, std::string message,
                            std::string_view unknownName, bool continues) {
    // The first in the text: a function's argument is checked before the function, which starts
    // earlier.
    if (mHaveSemantic && begin >= mSemantic.begin) return;
    mHaveSemantic = true;
    ++mSemanticCount;
    mSemanticCurable = false;
    mSemanticFinal = false;
    mSemanticKind = unknownName.empty() ? ErrorKind::Type : ErrorKind::UnknownName;
    mSemanticContinues = continues;
    mSemantic.begin = begin;
    mSemantic.length = length;
    mSemantic.message = std::move(message);
    mSemanticName = unknownName;
}

void FilterParser::Semantic(ErrorKind kind, std::size_t begin, std::size_t length,
                            std::string message) {
    const std::size_t count = mSemanticCount;
    Semantic(begin, length, std::move(message));
    if (mSemanticCount != count) mSemanticKind = kind;
}

void FilterParser::Restart(std::size_t at) {
    mPos = at;
    mHavePeek = false;
    mPeekInSlice = false;
    mInSlice = false;
    mDepth = 0;
    mStack = 0;
    mFailed = false;
    mOverflow = false;
    mHaveSemantic = false;
    mSemantic = {};
    mSemanticName.clear();
    mSemanticContinues = false;
    mSemanticCurable = false;
    mSemanticFinal = false;
    mSemanticKind = ErrorKind::Type;
    mValueOf = nullptr;
    mEnd = {};
    mOut.verdict = Verdict::Valid;
    mOut.error = {};
    // The tokens the parse went on to after the symbol dropped are read again.
    while (!mOut.tokens.empty() && mOut.tokens.back().begin >= at) mOut.tokens.pop_back();
}

void FilterParser::Run() {
    bool overflowed = false;
    for (std::size_t at = 0;; at = mOverflowAt, overflowed = true) {
        Restart(at);
        if (Peek().type != LexemeType::End) {
            const FrameArena::Use frames(mFrames);
            ParseOr().Run(mTrampoline);
            if (!mFailed && Peek().type != LexemeType::End) FailUnexpected(Peek());
        } else {
            mEnd.expect |= kExpectOperand;
        }
        // The compiler's parser, overflowing, parses the rest of the text as a filter of its own.
        if (!mOverflow) break;
    }
    Finish();
    if (overflowed && mFailed) mOut.error.kind = ErrorKind::TooDeep;
    RefuseNul();
    if (mFailed) TokenizeRest();
    mOut.error.message = PrintableMessage(mOut.error.message);
}

void FilterParser::TokenizeRest() {
    std::size_t at = mPos;
    if (!mOut.tokens.empty())
        at = std::max(at, mOut.tokens.back().begin + mOut.tokens.back().length);
    std::shared_ptr<TokenDefinition> field;  // the last field, whose value names may follow
    std::vector<bool> sets;                  // the open braces: a set's or a group's
    bool inSlice = false;
    bool afterIn = false;
    for (Lexeme lexeme = mLexer.Next(at, false); lexeme.type != LexemeType::End;
         lexeme = mLexer.Next(lexeme.End(), inSlice)) {
        Kind kind = Kind::Unknown;
        std::shared_ptr<TokenDefinition> definition;
        const std::string_view text = TextOf(lexeme);
        switch (lexeme.type) {
            case LexemeType::Word:
                if (IsComparisonWord(text)) {
                    kind = Kind::Comparison;
                } else if (text == "and" || text == "or" || text == "not") {
                    kind = Kind::Logical;
                } else if (text == "in" || text == "any" || text == "all") {
                    kind = Kind::Keyword;
                } else if (text == "bitwise_and") {
                    kind = Kind::Arithmetic;
                } else if (ArityOf(text).most != 0 &&
                           mLexer.Next(lexeme.End(), false).type == LexemeType::LParen) {
                    kind = Kind::Function;
                } else if ((definition = mState.finder.Find(text))) {
                    kind = definition->Type() == TokenType::Protocol ? Kind::Protocol : Kind::Field;
                    field = definition;
                } else {
                    kind = LiteralKind(text);
                    if (kind == Kind::Literal) kind = Kind::Unknown;
                    if (field) {
                        for (const FilterValue& value : mState.Values(*field)) {
                            if (value.name != text) continue;
                            kind = Kind::ValueName;
                            definition = field;
                            break;
                        }
                    }
                }
                break;
            case LexemeType::String:
                kind = lexeme.raw ? Kind::RawString : Kind::String;
                break;
            case LexemeType::Character:
                kind = Kind::Character;
                break;
            case LexemeType::Reference:
                kind = Kind::FieldReference;
                if (!lexeme.unclosed && lexeme.length > 3) {
                    definition = mState.finder.Find(text.substr(2, text.size() - 3),
                                                    TokenFinder::Kind::Field);
                }
                break;
            case LexemeType::LParen:
            case LexemeType::RParen:
                kind = Kind::Parenthesis;
                break;
            case LexemeType::LBrace:
                sets.push_back(afterIn);
                kind = afterIn ? Kind::Set : Kind::Grouping;
                break;
            case LexemeType::RBrace:
                kind = !sets.empty() && sets.back() ? Kind::Set : Kind::Grouping;
                if (!sets.empty()) sets.pop_back();
                break;
            case LexemeType::LBracket:
                inSlice = true;
                kind = Kind::Slice;
                break;
            case LexemeType::RBracket:
                inSlice = false;
                kind = Kind::Slice;
                break;
            case LexemeType::SliceItem:
                kind = Kind::Slice;
                break;
            case LexemeType::Comma:
                kind = inSlice                        ? Kind::Slice
                       : !sets.empty() && sets.back() ? Kind::Set
                                                      : Kind::Separator;
                break;
            case LexemeType::DotDot:
                kind = Kind::Set;
                break;
            case LexemeType::Hash:
                kind = Kind::Layer;
                break;
            case LexemeType::Comparison:
                kind = Kind::Comparison;
                break;
            case LexemeType::And:
            case LexemeType::Or:
            case LexemeType::Not:
                kind = Kind::Logical;
                field = nullptr;
                break;
            case LexemeType::BitAnd:
            case LexemeType::Plus:
            case LexemeType::Minus:
            case LexemeType::Star:
            case LexemeType::Slash:
            case LexemeType::Percent:
                kind = Kind::Arithmetic;
                break;
            case LexemeType::End:
            case LexemeType::Bad:
                break;
        }
        afterIn = lexeme.type == LexemeType::Word && text == "in";
        Add(kind, lexeme.begin, lexeme.length, std::move(definition));
    }
}

void FilterParser::RefuseNul() {
    const std::string_view text = mLexer.Text();
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) return;
    if (mOut.verdict != Verdict::Valid && mFailed && mOut.error.begin < nul) return;
    mFailed = false;
    Fail(Verdict::Invalid, ErrorKind::BadCharacter, nul, 1,
         "A NUL byte may not appear in a filter, not even inside quotes.");
    mOut.error.nearMatches.clear();
}

bool FilterParser::IsPrefixOfUnaliased(std::string_view name) const {
    const std::string current = mState.UnaliasedName(name);
    return !current.empty() && IsPrefixOfName(mState.finder, current);
}

void FilterParser::Finish() {
    if (mFailed || !mHaveSemantic) return;
    mOut.verdict = Verdict::Invalid;
    mOut.error = std::move(mSemantic);
    mOut.error.kind = mSemanticKind;
    const std::string_view text = mLexer.Text();
    const bool atEnd = mOut.error.begin + mOut.error.length == text.size();
    if (mSemanticCurable || (atEnd && mSemanticContinues)) mOut.verdict = Verdict::Incomplete;
    if (mSemanticName.empty()) {
        // A word at the end, typed on, may still become a value the place takes: a designator, a
        // number, an address, a byte string.
        std::size_t begin = text.size();
        while (begin > 0 && IsWordByte(text[begin - 1])) --begin;
        if (atEnd && begin < text.size() && mOut.error.begin == begin) {
            // A told type has judged its literals, those cut short included (FilterChecks);
            // only a designator may still grow out of the word.
            bool literals = !mValueOf || mState.TypeOf(*mValueOf) == FieldType::Unknown;
            if (literals && mValueOf) {
                switch (mValueOf->Format()) {
                    case TokenFormat::Decimal:
                    case TokenFormat::Hexadecimal:
                    case TokenFormat::Octal:
                    case TokenFormat::DecimalHexadecimal:
                    case TokenFormat::HexadecimalDecimal:
                    case TokenFormat::Boolean:
                        literals = mValueOf->Type() == TokenType::Protocol;
                        break;
                    default:
                        break;
                }
            }
            if (!mSemanticFinal && CouldGoOn(mState.finder, text.substr(begin), literals)) {
                mOut.verdict = Verdict::Incomplete;
            }
        }
        return;
    }
    // A name still being typed at the end of the text can become a designator (the completion
    // lists them); one that cannot gets its near matches.
    if (atEnd &&
        (IsPrefixOfName(mState.finder, mSemanticName) || IsPrefixOfUnaliased(mSemanticName))) {
        mOut.verdict = Verdict::Incomplete;
        return;
    }
    mOut.error.nearMatches = mState.NearMatches(mSemanticName);
}

Step<void> FilterParser::ParseOr() {
    const int base = mStack;
    co_await ParseAnd();
    while (!mFailed && (Peek().type == LexemeType::Or || PeekWord("or"))) {
        mStack = base + 1;  // what is left of the or, one symbol
        Add(Kind::Logical, Take());
        co_await ParseAnd();
    }
    mStack = base + 1;
}

Step<void> FilterParser::ParseAnd() {
    const int base = mStack;
    co_await ParseNot();
    while (!mFailed && (Peek().type == LexemeType::And || PeekWord("and"))) {
        mStack = base + 1;
        Add(Kind::Logical, Take());
        co_await ParseNot();
    }
    mStack = base + 1;
}

Step<void> FilterParser::ParseNot() {
    while (!mFailed && (Peek().type == LexemeType::Not || PeekWord("not")))
        Add(Kind::Logical, Take());
    return ParsePrimary();
}

Step<void> FilterParser::ParsePrimary() {
    // A relation's own step, with none of the primary's between.
    if (!AtEndExpecting(kExpectOperand) && Peek().type != LexemeType::LParen) {
        const bool quantified = PeekWord("any") || PeekWord("all");
        if (quantified) Add(Kind::Keyword, Take());
        return ParseRelation(quantified);
    }
    return ParseGroup();
}

Step<void> FilterParser::ParseGroup() {
    const Reduce reduce(mStack);
    if (Peek().type != LexemeType::LParen) {
        FailUnexpected(Peek());
        co_return;
    }
    Add(Kind::Parenthesis, Take());
    ++mDepth;
    co_await ParseOr();
    if (mFailed) co_return;
    if (Peek().type != LexemeType::RParen) {
        AtEndExpecting(kExpectLogical | kExpectClose);
        FailUnexpected(Peek());
        co_return;
    }
    Add(Kind::Parenthesis, Take());
    --mDepth;
}

Step<void> FilterParser::ParseRelation(bool quantified) {
    const Reduce reduce(mStack);
    const Operand left = co_await ParseArith(kExpectOperand, {});
    if (mFailed) co_return;
    CheckArithmetic(left, left);
    CheckConstant(left);
    const unsigned close = mDepth > 0 ? unsigned{kExpectClose} : 0U;
    const bool field = left.form == Operand::Form::Field && !left.sliced;
    const bool atEnd = AtEndExpecting(kExpectOperator | (quantified ? 0 : kExpectLogical | close),
                                      field ? left.definition : nullptr);
    if (atEnd && quantified) {
        FailUnexpected(Peek());
        co_return;
    }
    const Lexeme& next = Peek();
    const std::string_view word = next.type == LexemeType::Word ? TextOf(next) : "";
    if (next.type == LexemeType::Comparison || IsComparisonWord(word)) {
        // A comparison chains (a == b == c compares b with c too), but for contains and matches.
        Operand lhs = left;
        for (Lexeme op = Take();; op = Take()) {
            Add(Kind::Comparison, op);
            CheckLeft(lhs, TextOf(op));
            CheckOperator(lhs, TextOf(op));
            mValueOf = lhs.definition;
            Operand right = co_await ParseArith(kExpectValue, lhs.definition);
            if (mFailed) co_return;
            CheckArithmetic(lhs, right);
            const bool matches = TextOf(op) == "matches" || TextOf(op) == "~";
            if (matches) {
                const std::size_t count = mSemanticCount;
                if (right.form != Operand::Form::String) {
                    Semantic(right.begin, right.end - right.begin,
                             "Matches requires a double quoted string on the right side.");
                }
                if (mSemanticCount != count) {
                    // Only r"..." goes on from a word.
                    const bool raw =
                        mLexer.Text().substr(right.begin, right.end - right.begin) == "r";
                    mSemanticFinal = !raw;
                    mSemanticCurable = raw && right.end == mLexer.Text().size();
                }
            } else {
                CheckValues(lhs, right);
            }
            const Lexeme& after = Peek();
            const std::string_view afterWord = after.type == LexemeType::Word ? TextOf(after) : "";
            const bool chains =
                (after.type == LexemeType::Comparison && TextOf(after).front() != '~') ||
                (IsComparisonWord(afterWord) && afterWord != "contains" && afterWord != "matches");
            if (matches || TextOf(op) == "contains" || !chains) break;
            // The right side becomes the next comparison's left (a == 1 & b == 2 compares
            // 1 & b with 2): an expression that starts with a literal is refused there.
            lhs = std::move(right);
            CheckConstant(lhs);
        }
        AtEndExpecting(kExpectLogical | close);
        co_return;
    }
    if (word == "in" || word == "not") {
        if (word == "not") {
            // "not in": look past the not without taking it unless in follows.
            const Lexeme after = mLexer.Next(next.End(), false);
            if (after.type != LexemeType::Word || TextOf(after) != "in") {
                // Nothing but in follows a test's not.
                FailUnexpected(quantified ? next : after);
                co_return;
            }
            Add(Kind::Keyword, Take());
        }
        Add(Kind::Keyword, Take());
        CheckLeft(left, "in");
        mValueOf = left.definition;
        co_await ParseSet(left);
        if (!mFailed) AtEndExpecting(kExpectLogical | close);
        co_return;
    }
    if (quantified) {
        FailUnexpected(next);
        co_return;
    }
    const std::size_t count = mSemanticCount;
    CheckExists(left);
    // What is no test yet may become one of a comparison typed after it: len(x), ${x}.
    const bool ends = atEnd || Peek().type == LexemeType::End;
    const bool value =
        left.form == Operand::Form::Function || left.form == Operand::Form::Reference;
    if (mSemanticCount != count && ends && value) mSemanticCurable = true;
}

Step<void> FilterParser::ParseSet(Operand left) {
    if (AtEndExpecting(kExpectValue) || Peek().type != LexemeType::LBrace) {
        FailUnexpected(Peek());
        co_return;
    }
    Add(Kind::Set, Take());
    const int items = mStack;
    while (!mFailed) {
        const Operand low = co_await ParseUnary(kExpectValue, left.definition);
        if (mFailed) co_return;
        CheckValue(left, low);
        if (Peek().type == LexemeType::DotDot) {
            Add(Kind::Set, Take());
            const Operand high = co_await ParseUnary(kExpectValue, left.definition);
            if (mFailed) co_return;
            CheckValue(left, high);
        }
        mStack = items + 1;  // the items so far, one symbol
        const Lexeme& next = Peek();
        if (next.type == LexemeType::Comma) {
            Add(Kind::Set, Take());
            continue;
        }
        if (next.type == LexemeType::RBrace) {
            Add(Kind::Set, Take());
            co_return;
        }
        FailUnexpected(next);
    }
}

Step<FilterParser::Operand> FilterParser::ParseArith(unsigned expect,
                                                     std::shared_ptr<TokenDefinition> field) {
    const int base = mStack;
    Operand operand = co_await ParseTerm(expect, field);
    while (!mFailed && (Peek().type == LexemeType::Plus || Peek().type == LexemeType::Minus)) {
        mStack = base + 1;
        const Lexeme op = Take();
        Add(Kind::Arithmetic, op);
        operand.NoteOperator(op);
        const Operand right = co_await ParseTerm(kExpectOperand, {});
        operand.form = Operand::Form::Arithmetic;
        operand.end = right.end;
    }
    co_return operand;
}

Step<FilterParser::Operand> FilterParser::ParseTerm(unsigned expect,
                                                    std::shared_ptr<TokenDefinition> field) {
    const int base = mStack;
    Operand operand = co_await ParseUnary(expect, field);
    while (!mFailed) {
        mStack = base + 1;
        const Lexeme& next = Peek();
        const bool op = next.type == LexemeType::Star || next.type == LexemeType::Slash ||
                        next.type == LexemeType::Percent || next.type == LexemeType::BitAnd ||
                        (next.type == LexemeType::Word && TextOf(next) == "bitwise_and");
        if (!op) break;
        const Lexeme taken = Take();
        Add(Kind::Arithmetic, taken);
        operand.NoteOperator(taken);
        const Operand right = co_await ParseUnary(kExpectOperand, {});
        if (mFailed) break;
        // A mask is a value of the masked field.
        if (taken.type != LexemeType::Star && taken.type != LexemeType::Slash &&
            taken.type != LexemeType::Percent && operand.form == Operand::Form::Field) {
            CheckValue(operand, right);
        }
        operand.form = Operand::Form::Arithmetic;
        operand.end = right.end;
    }
    co_return operand;
}

Step<FilterParser::Operand> FilterParser::ParseUnary(unsigned expect,
                                                     std::shared_ptr<TokenDefinition> field) {
    // The value's own step, with no step of its own between (the common case costs nothing).
    if (Peek().type != LexemeType::Minus) return ParseValue(expect, std::move(field));
    const Lexeme minus = Take();
    Add(Kind::Arithmetic, minus);
    return ParseNegated(minus, expect, std::move(field));
}

Step<FilterParser::Operand> FilterParser::ParseNegated(Lexeme minus, unsigned expect,
                                                       std::shared_ptr<TokenDefinition> field) {
    const Reduce reduce(mStack, mStack - 1);  // the minus and its value
    Operand operand = co_await ParseValue(expect, std::move(field));
    operand.begin = minus.begin;
    operand.opBegin = minus.begin;
    operand.opLength = minus.length;
    operand.unary = true;
    co_return operand;
}

Step<FilterParser::Operand> FilterParser::ParseValue(unsigned expect,
                                                     std::shared_ptr<TokenDefinition> field) {
    const Reduce reduce(mStack);
    Operand operand;
    if (AtEndExpecting(expect, field)) {
        FailUnexpected(Peek());
        co_return operand;
    }
    const Lexeme next = Peek();
    switch (next.type) {
        case LexemeType::LBrace: {
            Add(Kind::Grouping, Take());
            operand = co_await ParseArith(kExpectOperand, {});
            if (mFailed) co_return operand;
            if (Peek().type != LexemeType::RBrace) {
                FailUnexpected(Peek());
                co_return operand;
            }
            const Lexeme close = Take();
            Add(Kind::Grouping, close);
            operand.form = Operand::Form::Arithmetic;
            operand.begin = next.begin;
            operand.end = close.End();
            co_return operand;
        }
        case LexemeType::Word:
            if (IsReservedWord(TextOf(next))) {
                // A reserved word at the end may be the start of a designator: ne(tbios), in(fo).
                if (next.End() == mLexer.Text().size() &&
                    mState.finder.Complete(TextOf(next), 1).total > 0) {
                    Fail(Verdict::Incomplete, ErrorKind::Unexpected, next.begin, next.length,
                         Concat({"\"", TextOf(next), "\" was unexpected in this context."}));
                    co_return operand;
                }
                break;
            }
            Take();
            {
                bool function = false;
                Operand word = ParseWord(next, function);
                if (function) co_return co_await ParseFunction(next, std::move(word));
                co_return word;
            }
        case LexemeType::String:
        case LexemeType::Character:
            Take();
            co_return ParseQuoted(next);
        case LexemeType::Reference: {
            Take();
            operand.form = Operand::Form::Reference;
            operand.begin = next.begin;
            operand.end = next.End();
            operand.token = mOut.tokens.size();
            if (next.unclosed) {
                Add(Kind::FieldReference, next);
                // The compiler expands references before it parses, and names no place.
                Fail(Verdict::Incomplete, ErrorKind::UnexpectedEnd, 0, 0,
                     "end of filter in the middle of a macro expression");
                co_return operand;
            }
            const std::string_view name = TextOf(next).substr(2, next.length - 3);
            // A reference names a field; a protocol's name goes to the macro expander, which knows
            // none.
            operand.definition = mState.finder.Find(name, TokenFinder::Kind::Field);
            if (operand.definition && operand.definition->Type() == TokenType::Protocol) {
                operand.definition = nullptr;
            }
            // The compiler's macro expander of this version loses every reference followed,
            // anywhere later in the text, by a '#' (a layer, or one inside a string).
            const bool hashAfter = mLexer.Text().find('#', next.End()) != std::string_view::npos;
            Add(Kind::FieldReference, next.begin, next.length, operand.definition);
            if (!operand.definition || hashAfter) {
                Fail(Verdict::Invalid, ErrorKind::UnknownReference, next.begin, next.length,
                     Concat({"macro '", name, "' does not exist"}));
                if (!operand.definition) mOut.error.nearMatches = mState.NearMatches(name);
            }
            co_return operand;
        }
        default:
            break;
    }
    FailUnexpected(next);
    co_return operand;
}

FilterParser::Operand FilterParser::ParseQuoted(const Lexeme& quoted) {
    Operand operand;
    operand.begin = quoted.begin;
    operand.end = quoted.End();
    operand.token = mOut.tokens.size();
    operand.raw = quoted.raw;
    const bool character = quoted.type == LexemeType::Character;
    operand.form = character ? Operand::Form::Character : Operand::Form::String;
    Add(character ? Kind::Character : quoted.raw ? Kind::RawString : Kind::String, quoted);
    // An unclosed character constant is cut short, whatever it holds.
    if (quoted.badEscapeLength != 0 && !(character && quoted.unclosed)) {
        const std::string_view escape =
            mLexer.Text().substr(quoted.badEscape, quoted.badEscapeLength);
        const bool universal = escape[1] == 'u' || escape[1] == 'U';
        if (character) {
            // A character constant is refused as a whole.
            Fail(Verdict::Invalid, ErrorKind::BadLiteral, quoted.begin, quoted.length,
                 Concat({TextOf(quoted), quoted.largeEscape
                                             ? " is too large to be a valid character constant."
                                         : universal ? " is not a valid universal character name"
                                                     : " isn't a valid character constant."}));
            return operand;
        }
        if (universal && !quoted.unclosed) {
            // A universal character name too short takes the hex digits it has.
            const std::string_view text = mLexer.Text();
            std::size_t end = quoted.badEscape + 2;
            while (end < quoted.End() - 1 && std::isxdigit(static_cast<unsigned char>(text[end])))
                ++end;
            Fail(Verdict::Invalid, ErrorKind::BadLiteral, quoted.badEscape, end - quoted.badEscape,
                 Concat({text.substr(quoted.badEscape, end - quoted.badEscape),
                         " is not a valid universal character name"}));
            return operand;
        }
        Fail(Verdict::Invalid, ErrorKind::BadLiteral, quoted.badEscape, quoted.badEscapeLength,
             Concat({escape, quoted.largeEscape ? " is larger than 255."
                                                : " is not a valid character escape sequence"}));
        return operand;
    }
    if (quoted.unclosed) {
        // A backslash that ends the text is where the compiler's scanner stops.
        const std::string_view text = TextOf(quoted);
        std::size_t backslashes = 0;
        while (backslashes < text.size() - 1 && text[text.size() - 1 - backslashes] == '\\')
            ++backslashes;
        const std::size_t at = mLexer.Text().size() - (backslashes % 2);
        Fail(Verdict::Incomplete, ErrorKind::UnexpectedEnd, at, 0,
             character ? "The final quote was missing from a character constant."
                       : "The final quote was missing from a quoted string.");
        return operand;
    }
    if (character) {
        const std::string_view body = TextOf(quoted).substr(1, quoted.length - 2);
        const bool one = body.size() == 1 ? body != "\\"
                                          : !body.empty() && body.front() == '\\' &&
                                                EscapeSpan(body) == body.size();
        // The compiler of this version takes '\n' for two characters.
        if (!one || body == "\\n") {
            Fail(Verdict::Invalid, ErrorKind::BadLiteral, quoted.begin, quoted.length,
                 Concat({TextOf(quoted), body.empty()
                                             ? " is not a valid character constant."
                                             : " is too long to be a valid character constant."}));
        }
    }
    return operand;
}

FilterParser::Operand FilterParser::ParseWord(const Lexeme& word, bool& function) {
    Operand operand;
    operand.begin = word.begin;
    operand.end = word.End();
    operand.token = mOut.tokens.size();
    const std::string_view text = TextOf(word);
    if (const std::size_t colon = BadColonAt(text); colon != std::string_view::npos) {
        // Hex bytes and addresses only: "ff:f" is ff and a ":f" out of place.
        Add(Kind::Unknown, word);
        const std::size_t next = text.find(':', colon + 1);
        const std::size_t end = next == std::string_view::npos ? text.size() : next;
        const bool atEnd = word.End() == mLexer.Text().size();
        const Verdict verdict = atEnd && (CouldBeAddress(text) || CouldBeBytes(text))
                                    ? Verdict::Incomplete
                                    : Verdict::Invalid;
        Fail(verdict, ErrorKind::BadLiteral, word.begin + colon, end - colon,
             Concat({"\"", text.substr(colon, end - colon), "\" was unexpected in this context."}));
        return operand;
    }
    if (text.size() > 1 && text.back() == '.') {
        // A designator never ends with a dot: "tcp." is tcp and a dot out of place.
        Add(Kind::Unknown, word);
        // A number or an address may go on after its dot: 10. 0. ff.
        const Verdict verdict =
            word.End() == mLexer.Text().size() &&
                    (CouldGoOn(mState.finder, text.substr(0, text.size() - 1), true) ||
                     IsPrefixOfUnaliased(text))
                ? Verdict::Incomplete
                : Verdict::Invalid;
        Fail(verdict, ErrorKind::Unexpected, word.End() - 1, 1,
             "\".\" was unexpected in this context.");
        return operand;
    }
    if (Peek().type == LexemeType::LParen) {
        function = true;  // the caller parses its arguments
        return operand;
    }
    operand.definition = mState.finder.Find(text);
    // The compiler reads a designator after a leading dot as the designator.
    if (!operand.definition && text.size() > 1 && text.front() == '.') {
        operand.definition = mState.finder.Find(text.substr(1));
    }
    // An old name the host tells as an alias reads as its current name.
    if (!operand.definition) {
        // A field under an aliased protocol (ssl.handshake.type) is the current protocol's.
        std::string current = mState.AliasOf(text);
        if (current.empty()) current = mState.UnaliasedName(text);
        if (!current.empty()) operand.definition = mState.finder.Find(current);
    }
    if (!operand.definition) {
        operand.form = Operand::Form::Word;
        const Kind kind = LiteralKind(text);
        Add(kind == Kind::Literal ? Kind::Unknown : kind, word);
        // A layer or a slice makes the word a field that is not there.
        if (Peek().type == LexemeType::Hash) {
            Semantic(word.begin, word.length, Concat({text, " is not a valid field"}), text);
            ParseLayer();
        }
        if (!mFailed && Peek().type == LexemeType::LBracket) {
            Semantic(word.begin, word.length, Concat({"Range is not supported for entity ", text}),
                     text);
            while (!mFailed && Peek().type == LexemeType::LBracket)
                ParseSlice(operand, Kind::Slice);
        }
        operand.end = mPos;
        return operand;
    }
    operand.form = Operand::Form::Field;
    const bool protocol = operand.definition->Type() == TokenType::Protocol;
    Add(protocol ? Kind::Protocol : Kind::Field, word.begin, word.length, operand.definition);
    if (Peek().type == LexemeType::Hash) {
        // The compiler takes any value for a field of a range of layers (ip.proto#[1-2]).
        operand.layered = ParseLayer();
        operand.end = mPos;
    }
    while (!mFailed && Peek().type == LexemeType::LBracket) {
        ParseSlice(operand, Kind::Slice);
        if (mFailed) return operand;
        operand.end = mPos;
        if (!operand.sliced) CheckSliceable(operand);
        operand.sliced = true;
    }
    return operand;
}

Step<FilterParser::Operand> FilterParser::ParseFunction(Lexeme name, Operand operand) {
    operand.form = Operand::Form::Function;
    const std::string_view text = TextOf(name);
    Add(Kind::Function, name);
    Add(Kind::Parenthesis, Take());
    const int argumentsBase = mStack;
    std::size_t arguments = 0;
    Operand first;
    if (Peek().type == LexemeType::RParen) {
        Add(Kind::Parenthesis, Take());
    } else {
        while (!mFailed) {
            const Operand argument = co_await ParseArith(kExpectOperand, {});
            if (mFailed) co_return operand;
            CheckArgument(text, argument, arguments);
            // The first argument of max or min gives the type the others are read in.
            if (arguments == 0)
                first = argument;
            else if (text == "max" || text == "min")
                CheckValue(first, argument);
            ++arguments;
            mStack = argumentsBase + 1;  // the arguments so far, one symbol
            if (Peek().type == LexemeType::Comma) {
                Add(Kind::Separator, Take());
                continue;
            }
            if (Peek().type == LexemeType::RParen) {
                Add(Kind::Parenthesis, Take());
                break;
            }
            AtEndExpecting(kExpectClose);
            FailUnexpected(Peek());
            co_return operand;
        }
    }
    operand.end = mPos;
    const FunctionArity arity = ArityOf(text);
    if (arity.least == 0 && arity.most == 0) {
        Semantic(ErrorKind::UnknownFunction, name.begin, name.length,
                 Concat({"Function '", text, "' does not exist"}));
    } else if (arguments < arity.least) {
        Semantic(ErrorKind::Arguments, name.begin, name.length,
                 Concat({"Function ", text, " needs at least ", std::to_string(arity.least),
                         " arguments."}));
    } else if (arguments > arity.most) {
        Semantic(ErrorKind::Arguments, name.begin, name.length,
                 Concat({"Function ", text, " can only accept ", std::to_string(arity.most),
                         " arguments."}));
    }
    while (!mFailed && Peek().type == LexemeType::LBracket) {
        // Their results are integers, which hold no bytes.
        if (text == "len" || text == "count") {
            Semantic(
                name.begin, name.length,
                Concat({"Return value of function \"", text,
                        "\" is an integer and cannot be converted into a sequence of bytes."}));
        }
        ParseSlice(operand, Kind::Slice);
        operand.sliced = true;
        operand.end = mPos;
    }
    co_return operand;
}

bool FilterParser::ParseLayer() {
    const Lexeme hash = Take();
    const std::string_view text = mLexer.Text();
    std::size_t at = hash.End();
    if (at >= text.size()) {
        Add(Kind::Layer, hash);
        Fail(Verdict::Incomplete, ErrorKind::UnexpectedEnd, text.size(), 0,
             "Unexpected end of filter expression.");
        return false;
    }
    if (text[at] >= '0' && text[at] <= '9') {
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        Add(Kind::Layer, hash.begin, at - hash.begin);
        mPos = at;
        mHavePeek = false;
        return false;
    }
    Add(Kind::Layer, hash);
    if (text[at] != '[') {
        Fail(Verdict::Invalid, ErrorKind::BadRange, at, 1,
             Concat({R"(Expected digit or "[", not ")", text.substr(at, 1), "\""}));
        return false;
    }
    Operand layer;
    ParseSlice(layer, Kind::Layer);
    return true;
}

void FilterParser::ParseSlice(Operand&, Kind kind) {
    const Lexeme open = Take();
    Add(kind, open);
    mInSlice = true;
    while (!mFailed) {
        const Lexeme item = Peek();
        if (item.type == LexemeType::End) {
            mInSlice = false;
            Fail(Verdict::Incomplete, ErrorKind::UnexpectedEnd, mLexer.Text().size(), 0,
                 "The right bracket was missing from a slice.");
            return;
        }
        if (item.type != LexemeType::SliceItem) {
            mInSlice = false;
            // Blanks alone where an item goes are an item, and no number: "[ ]", "[1, ]".
            const bool blank = item.type == LexemeType::RBracket || item.type == LexemeType::Comma;
            if (blank && item.begin > mPos) {
                const std::string_view blanks = mLexer.Text().substr(mPos, item.begin - mPos);
                Fail(Verdict::Invalid, ErrorKind::BadRange, mPos, blanks.size(),
                     Concat({"\"", blanks, "\" is not a valid number."}));
                return;
            }
            FailUnexpected(item);
            return;
        }
        Take();
        Add(kind, item);
        if (!CheckSliceItem(item)) {
            mInSlice = false;
            return;
        }
        const Lexeme after = Peek();
        if (after.type == LexemeType::Comma) {
            Add(kind, Take());
            continue;
        }
        if (after.type == LexemeType::RBracket) {
            Add(kind, Take());
            mInSlice = false;
            return;
        }
        mInSlice = false;
        if (after.type == LexemeType::End) {
            Fail(Verdict::Incomplete, ErrorKind::UnexpectedEnd, mLexer.Text().size(), 0,
                 "The right bracket was missing from a slice.");
        } else {
            FailUnexpected(after);
        }
    }
    mInSlice = false;
}

bool FilterParser::CheckSliceItem(const Lexeme& item) {
    const std::string_view text = TextOf(item);
    if (IsSliceRange(text)) return true;
    const bool range = text.find_first_of(":- \t\n\r\f\v") != text.npos;
    // An item cut short by the end of the text: "2-", "-".
    if (item.End() == mLexer.Text().size() && IsSliceRange(Concat({text, "1"}))) {
        Fail(Verdict::Incomplete, ErrorKind::UnexpectedEnd, mLexer.Text().size(), 0,
             "The right bracket was missing from a slice.");
        return false;
    }
    Fail(Verdict::Invalid, ErrorKind::BadRange, item.begin, item.length,
         Concat({"\"", text, range ? "\" is not a valid range." : "\" is not a valid number."}));
    return false;
}

}  // namespace Halvik::Dorrant::IP::internal
