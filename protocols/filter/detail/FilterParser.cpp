#include "filter/detail/FilterParser.h"

#include <array>
#include <utility>

#include "catalogue/TokenType.h"
#include "filter/detail/FilterLiterals.h"
#include "filter/detail/FilterWords.h"

namespace Halvik::Dorrant::IP::internal {

using Verdict = FilterAnalyzer::Verdict;

const Lexeme& FilterParser::Peek() {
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

void FilterParser::Fail(Verdict verdict, std::size_t begin, std::size_t length,
                        std::string message) {
    if (mFailed) return;
    mFailed = true;
    mOut.verdict = verdict;
    mOut.error.begin = begin;
    mOut.error.length = length;
    mOut.error.message = std::move(message);
}

void FilterParser::FailUnexpected(const Lexeme& lexeme) {
    if (lexeme.type == LexemeType::End) {
        Fail(Verdict::Incomplete, mLexer.Text().size(), 0, "Unexpected end of filter expression.");
        return;
    }
    const std::string_view text = TextOf(lexeme);
    // What is cut short at the end can still become what was expected: "an" and, "=" ==.
    if (lexeme.End() == mLexer.Text().size()) {
        const bool operatorStart = text == "=" || text == "|" || text == "$";
        if (operatorStart || (lexeme.type == LexemeType::Word && IsPrefixOfReserved(text))) {
            Fail(Verdict::Incomplete, lexeme.begin, lexeme.length,
                 Concat({"\"", text, "\" was unexpected in this context."}));
            return;
        }
    }
    if (lexeme.type == LexemeType::Bad && static_cast<unsigned char>(text.front()) >= 0x80) {
        Fail(Verdict::Invalid, lexeme.begin, 1,
             "Non-printable ASCII characters may only appear inside double-quotes.");
        return;
    }
    Fail(Verdict::Invalid, lexeme.begin, lexeme.length,
         Concat({"\"", text, "\" was unexpected in this context."}));
}

void FilterParser::Semantic(std::size_t begin, std::size_t length, std::string message,
                            std::string_view unknownName, bool continues) {
    if (mHaveSemantic) return;
    mHaveSemantic = true;
    mSemanticContinues = continues;
    mSemantic.begin = begin;
    mSemantic.length = length;
    mSemantic.message = std::move(message);
    mSemanticName = unknownName;
}

void FilterParser::Run() {
    mOut.verdict = Verdict::Valid;
    if (Peek().type != LexemeType::End) {
        ParseOr();
        if (!mFailed && Peek().type != LexemeType::End) FailUnexpected(Peek());
    } else {
        mEnd.expect |= kExpectOperand;
    }
    Finish();
}

void FilterParser::Finish() {
    if (mFailed || !mHaveSemantic) return;
    mOut.verdict = Verdict::Invalid;
    mOut.error = std::move(mSemantic);
    const bool atEnd = mOut.error.begin + mOut.error.length == mLexer.Text().size();
    if (atEnd && mSemanticContinues) mOut.verdict = Verdict::Incomplete;
    if (mSemanticName.empty()) return;
    // A name still being typed at the end of the text can become a designator (the completion
    // lists them); one that cannot gets its near matches.
    if (atEnd && IsPrefixOfName(mState.finder, mSemanticName)) {
        mOut.verdict = Verdict::Incomplete;
        return;
    }
    mOut.error.nearMatches = mState.NearMatches(mSemanticName);
}

void FilterParser::ParseOr() {
    ParseAnd();
    while (!mFailed && (Peek().type == LexemeType::Or || PeekWord("or"))) {
        Add(Kind::Logical, Take());
        ParseAnd();
    }
}

void FilterParser::ParseAnd() {
    ParseNot();
    while (!mFailed && (Peek().type == LexemeType::And || PeekWord("and"))) {
        Add(Kind::Logical, Take());
        ParseNot();
    }
}

void FilterParser::ParseNot() {
    while (Peek().type == LexemeType::Not || PeekWord("not")) Add(Kind::Logical, Take());
    ParsePrimary();
}

bool FilterParser::Open() {
    if (mNesting < kMaxNesting) {
        ++mNesting;
        return true;
    }
    // Past the compiler's depth, the first closing bracket is where its parser gives up.
    for (Lexeme next = Peek(); next.type != LexemeType::End;
         next = mLexer.Next(next.End(), false)) {
        if (next.type == LexemeType::RParen || next.type == LexemeType::RBrace) {
            Fail(Verdict::Invalid, next.begin, next.length,
                 Concat({"\"", TextOf(next), "\" was unexpected in this context."}));
            return false;
        }
    }
    Fail(Verdict::Invalid, mLexer.Text().size(), 0, "Unexpected end of filter expression.");
    return false;
}

void FilterParser::ParsePrimary() {
    if (AtEndExpecting(kExpectOperand)) {
        FailUnexpected(Peek());
        return;
    }
    if (Peek().type == LexemeType::LParen) {
        Add(Kind::Parenthesis, Take());
        if (!Open()) return;
        ++mDepth;
        ParseOr();
        if (mFailed) return;
        if (Peek().type != LexemeType::RParen) {
            AtEndExpecting(kExpectLogical | kExpectClose);
            FailUnexpected(Peek());
            return;
        }
        Add(Kind::Parenthesis, Take());
        --mDepth;
        --mNesting;
        return;
    }
    if (PeekWord("any") || PeekWord("all")) {
        Add(Kind::Keyword, Take());
        ParseRelation(true);
        return;
    }
    ParseRelation(false);
}

void FilterParser::ParseRelation(bool quantified) {
    const Operand left = ParseArith(kExpectOperand, {});
    if (mFailed) return;
    CheckArithmetic(left, left);
    CheckConstant(left);
    const unsigned close = mDepth > 0 ? unsigned{kExpectClose} : 0U;
    const bool field = left.form == Operand::Form::Field && !left.sliced;
    if (AtEndExpecting(kExpectOperator | (quantified ? 0 : kExpectLogical | close),
                       field ? left.definition : nullptr)) {
        if (quantified) {
            FailUnexpected(Peek());
            return;
        }
    }
    const Lexeme& next = Peek();
    const std::string_view word = next.type == LexemeType::Word ? TextOf(next) : "";
    if (next.type == LexemeType::Comparison || IsComparisonWord(word)) {
        const Lexeme op = Take();
        Add(Kind::Comparison, op);
        CheckLeft(left, TextOf(op));
        CheckOperator(left, TextOf(op));
        const Operand right = ParseArith(kExpectValue, left.definition);
        if (mFailed) return;
        CheckArithmetic(left, right);
        if (TextOf(op) == "matches" || TextOf(op) == "~") {
            if (right.form != Operand::Form::String) {
                Semantic(right.begin, right.end - right.begin,
                         "Matches requires a double quoted string on the right side.");
            }
        } else {
            CheckValues(left, right);
        }
        AtEndExpecting(kExpectLogical | close);
        return;
    }
    if (word == "in" || word == "not") {
        if (word == "not") {
            // "not in": look past the not without taking it unless in follows.
            const Lexeme after = mLexer.Next(next.End(), false);
            if (after.type != LexemeType::Word || TextOf(after) != "in") {
                // Nothing but in follows a test's not.
                FailUnexpected(quantified ? next : after);
                return;
            }
            Add(Kind::Keyword, Take());
        }
        Add(Kind::Keyword, Take());
        CheckLeft(left, "in");
        ParseSet(left);
        if (!mFailed) AtEndExpecting(kExpectLogical | close);
        return;
    }
    if (quantified) {
        FailUnexpected(next);
        return;
    }
    CheckExists(left);
}

void FilterParser::ParseSet(const Operand& left) {
    if (AtEndExpecting(kExpectValue) || Peek().type != LexemeType::LBrace) {
        FailUnexpected(Peek());
        return;
    }
    Add(Kind::Set, Take());
    while (!mFailed) {
        const Operand low = ParseUnary(kExpectValue, left.definition);
        if (mFailed) return;
        CheckValue(left, low);
        if (Peek().type == LexemeType::DotDot) {
            Add(Kind::Set, Take());
            const Operand high = ParseUnary(kExpectValue, left.definition);
            if (mFailed) return;
            CheckValue(left, high);
        }
        const Lexeme& next = Peek();
        if (next.type == LexemeType::Comma) {
            Add(Kind::Set, Take());
            continue;
        }
        if (next.type == LexemeType::RBrace) {
            Add(Kind::Set, Take());
            return;
        }
        FailUnexpected(next);
    }
}

FilterParser::Operand FilterParser::ParseArith(unsigned expect,
                                               const std::shared_ptr<TokenDefinition>& field) {
    Operand operand = ParseTerm(expect, field);
    while (!mFailed && (Peek().type == LexemeType::Plus || Peek().type == LexemeType::Minus)) {
        const Lexeme op = Take();
        Add(Kind::Arithmetic, op);
        operand.NoteOperator(op);
        const Operand right = ParseTerm(kExpectOperand, {});
        operand.form = Operand::Form::Arithmetic;
        operand.end = right.end;
    }
    return operand;
}

FilterParser::Operand FilterParser::ParseTerm(unsigned expect,
                                              const std::shared_ptr<TokenDefinition>& field) {
    Operand operand = ParseUnary(expect, field);
    while (!mFailed) {
        const Lexeme& next = Peek();
        const bool op = next.type == LexemeType::Star || next.type == LexemeType::Slash ||
                        next.type == LexemeType::Percent || next.type == LexemeType::BitAnd ||
                        (next.type == LexemeType::Word && TextOf(next) == "bitwise_and");
        if (!op) break;
        const Lexeme taken = Take();
        Add(Kind::Arithmetic, taken);
        operand.NoteOperator(taken);
        const Operand right = ParseUnary(kExpectOperand, {});
        if (mFailed) break;
        // A mask is a value of the masked field.
        if (taken.type != LexemeType::Star && taken.type != LexemeType::Slash &&
            taken.type != LexemeType::Percent && operand.form == Operand::Form::Field) {
            CheckValue(operand, right);
        }
        operand.form = Operand::Form::Arithmetic;
        operand.end = right.end;
    }
    return operand;
}

FilterParser::Operand FilterParser::ParseUnary(unsigned expect,
                                               const std::shared_ptr<TokenDefinition>& field) {
    if (Peek().type != LexemeType::Minus) return ParseValue(expect, field);
    const Lexeme minus = Take();
    Add(Kind::Arithmetic, minus);
    Operand operand = ParseValue(expect, field);
    operand.begin = minus.begin;
    operand.opBegin = minus.begin;
    operand.opLength = minus.length;
    operand.unary = true;
    return operand;
}

FilterParser::Operand FilterParser::ParseValue(unsigned expect,
                                               const std::shared_ptr<TokenDefinition>& field) {
    Operand operand;
    if (AtEndExpecting(expect, field)) {
        FailUnexpected(Peek());
        return operand;
    }
    const Lexeme next = Peek();
    switch (next.type) {
        case LexemeType::LBrace: {
            Add(Kind::Grouping, Take());
            if (!Open()) return operand;
            operand = ParseArith(kExpectOperand, {});
            if (mFailed) return operand;
            if (Peek().type != LexemeType::RBrace) {
                FailUnexpected(Peek());
                return operand;
            }
            const Lexeme close = Take();
            Add(Kind::Grouping, close);
            --mNesting;
            operand.form = Operand::Form::Arithmetic;
            operand.begin = next.begin;
            operand.end = close.End();
            return operand;
        }
        case LexemeType::Word:
            if (IsReservedWord(TextOf(next))) break;
            Take();
            return ParseWord(next);
        case LexemeType::String:
        case LexemeType::Character:
            Take();
            return ParseQuoted(next);
        case LexemeType::Reference: {
            Take();
            operand.form = Operand::Form::Reference;
            operand.begin = next.begin;
            operand.end = next.End();
            operand.token = mOut.tokens.size();
            if (next.unclosed) {
                Add(Kind::FieldReference, next);
                Fail(Verdict::Incomplete, mLexer.Text().size(), 0,
                     "end of filter in the middle of a macro expression");
                return operand;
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
                Fail(Verdict::Invalid, next.begin, next.length,
                     Concat({"macro '", name, "' does not exist"}));
                if (!operand.definition) mOut.error.nearMatches = mState.NearMatches(name);
            }
            return operand;
        }
        default:
            break;
    }
    FailUnexpected(next);
    return operand;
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
    if (quoted.badEscapeLength != 0) {
        const std::string_view escape =
            mLexer.Text().substr(quoted.badEscape, quoted.badEscapeLength);
        Fail(Verdict::Invalid, quoted.badEscape, quoted.badEscapeLength,
             Concat({escape, quoted.largeEscape ? " is larger than 255."
                                                : " is not a valid character escape sequence"}));
        return operand;
    }
    if (quoted.unclosed) {
        Fail(Verdict::Incomplete, mLexer.Text().size(), 0,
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
            Fail(Verdict::Invalid, quoted.begin, quoted.length,
                 Concat({TextOf(quoted), body.empty()
                                             ? " is not a valid character constant."
                                             : " is too long to be a valid character constant."}));
        }
    }
    return operand;
}

FilterParser::Operand FilterParser::ParseWord(const Lexeme& word) {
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
        const Verdict verdict =
            atEnd && CouldBeAddress(text) ? Verdict::Incomplete : Verdict::Invalid;
        Fail(verdict, word.begin + colon, end - colon,
             Concat({"\"", text.substr(colon, end - colon), "\" was unexpected in this context."}));
        return operand;
    }
    if (text.size() > 1 && text.back() == '.') {
        // A designator never ends with a dot: "tcp." is tcp and a dot out of place.
        Add(Kind::Unknown, word);
        const Verdict verdict =
            word.End() == mLexer.Text().size() && IsPrefixOfName(mState.finder, text)
                ? Verdict::Incomplete
                : Verdict::Invalid;
        Fail(verdict, word.End() - 1, 1, "\".\" was unexpected in this context.");
        return operand;
    }
    if (Peek().type == LexemeType::LParen) {
        ParseFunction(word, operand);
        return operand;
    }
    operand.definition = mState.finder.Find(text);
    // The compiler reads a designator after a leading dot as the designator.
    if (!operand.definition && text.size() > 1 && text.front() == '.') {
        operand.definition = mState.finder.Find(text.substr(1));
    }
    // An old name the host tells as an alias reads as its current name.
    if (!operand.definition) {
        if (const std::string current = mState.AliasOf(text); !current.empty()) {
            operand.definition = mState.finder.Find(current);
        }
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

void FilterParser::ParseFunction(const Lexeme& name, Operand& operand) {
    operand.form = Operand::Form::Function;
    const std::string_view text = TextOf(name);
    Add(Kind::Function, name);
    Add(Kind::Parenthesis, Take());
    if (!Open()) return;
    std::size_t arguments = 0;
    Operand first;
    if (Peek().type == LexemeType::RParen) {
        Add(Kind::Parenthesis, Take());
    } else {
        while (!mFailed) {
            const Operand argument = ParseArith(kExpectOperand, {});
            if (mFailed) return;
            CheckArgument(text, argument, arguments);
            // The first argument of max or min gives the type the others are read in.
            if (arguments == 0)
                first = argument;
            else if (text == "max" || text == "min")
                CheckValue(first, argument);
            ++arguments;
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
            return;
        }
    }
    operand.end = mPos;
    --mNesting;
    const FunctionArity arity = ArityOf(text);
    if (arity.least == 0 && arity.most == 0) {
        Semantic(name.begin, name.length, Concat({"Function '", text, "' does not exist"}));
    } else if (arguments < arity.least) {
        Semantic(name.begin, name.length,
                 Concat({"Function ", text, " needs at least ", std::to_string(arity.least),
                         " arguments."}));
    } else if (arguments > arity.most) {
        Semantic(name.begin, name.length,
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
}

bool FilterParser::ParseLayer() {
    const Lexeme hash = Take();
    const std::string_view text = mLexer.Text();
    std::size_t at = hash.End();
    if (at >= text.size()) {
        Add(Kind::Layer, hash);
        Fail(Verdict::Incomplete, text.size(), 0, "Unexpected end of filter expression.");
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
        Fail(Verdict::Invalid, at, 1,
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
            Fail(Verdict::Incomplete, mLexer.Text().size(), 0,
                 "The right bracket was missing from a slice.");
            return;
        }
        if (item.type != LexemeType::SliceItem) {
            mInSlice = false;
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
            Fail(Verdict::Incomplete, mLexer.Text().size(), 0,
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
    Fail(Verdict::Invalid, item.begin, item.length,
         Concat({"\"", text, range ? "\" is not a valid range." : "\" is not a valid number."}));
    return false;
}

}  // namespace Halvik::Dorrant::IP::internal
