// The parser of the filter analyser: a recursive descent over the lexer's lexemes that fills an
// Analysis (tokens, verdict, error) and notes what the text could go on with at its end (the
// completion's context). Syntax errors end the parse at once (the rest of the text is then cut
// into tokens by their spelling alone); the first error of meaning (a value a field's format
// cannot take, an unknown function) is kept and reported only when the syntax is sound, as the
// analyser's compiler does. One parser per analysis, on one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "filter/FilterAnalyzer.h"
#include "filter/detail/FilterLexer.h"
#include "filter/detail/FilterState.h"
#include "filter/detail/FilterSteps.h"

namespace Halvik::Dorrant::IP::internal {

// What the text could go on with at its end.
enum Expect : unsigned {
    kExpectOperand = 1,   // a field, a protocol, a function, a literal
    kExpectOperator = 2,  // a comparison after a field (field: that field)
    kExpectValue = 4,     // a value after a comparison (field: the left side's field)
    kExpectLogical = 8,   // and, or after a whole test
    kExpectClose = 16,    // ) of an open parenthesis
};

struct EndContext {
    unsigned expect = 0;
    std::shared_ptr<TokenDefinition> field;
};

class FilterParser {
  public:
    using Analysis = FilterAnalyzer::Analysis;
    using Kind = FilterAnalyzer::TokenKind;
    using Token = FilterAnalyzer::Token;

    FilterParser(const FilterState& state, std::string_view text, Analysis& out) noexcept
        : mState(state), mLexer(text), mOut(out) {}

    // Parses the whole text into out.
    void Run();
    const EndContext& AtEnd() const noexcept { return mEnd; }

  private:
    // An operand as the checks see it.
    struct Operand {
        enum class Form : unsigned char {
            None,
            Field,      // a field or protocol (definition set), sliced or not
            Function,   // a function's result
            Reference,  // ${field}
            Word,       // a bare word that names nothing
            String,
            Character,
            Arithmetic,  // an expression of several operands, or a {group}
        };
        Form form = Form::None;
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t token = 0;  // the operand's main token
        std::shared_ptr<TokenDefinition> definition;
        bool sliced = false;
        bool layered = false;
        bool raw = false;
        // The first arithmetic operator of an expression (length 0: none).
        std::size_t opBegin = 0;
        std::size_t opLength = 0;
        bool unary = false;  // the operator is a leading minus
        void NoteOperator(const Lexeme& op) noexcept {
            if (opLength != 0) return;
            opBegin = op.begin;
            opLength = op.length;
        }
    };

    // Lexemes.
    const Lexeme& Peek();
    Lexeme Take();
    bool AtEndExpecting(unsigned expect, const std::shared_ptr<TokenDefinition>& field = {});
    bool PeekWord(std::string_view word);
    std::string_view TextOf(const Lexeme& lexeme) const noexcept { return mLexer.TextOf(lexeme); }
    void Add(Kind kind, std::size_t begin, std::size_t length,
             std::shared_ptr<TokenDefinition> definition = {});
    void Add(Kind kind, const Lexeme& lexeme) { Add(kind, lexeme.begin, lexeme.length); }

    // Errors.
    using ErrorKind = FilterAnalyzer::ErrorKind;
    void Fail(FilterAnalyzer::Verdict verdict, ErrorKind kind, std::size_t begin,
              std::size_t length, std::string message);
    void FailUnexpected(const Lexeme& lexeme);
    // The first error of meaning; unknownName: the name it could not find (for near matches);
    // continues: typing on after it (when it ends the text) can make it right.
    // Its kind: UnknownName with an unknown name, else Type.
    void Semantic(std::size_t begin, std::size_t length, std::string message,
                  std::string_view unknownName = {}, bool continues = false);
    void Semantic(ErrorKind kind, std::size_t begin, std::size_t length, std::string message);
    void Finish();
    // Whether name, read under the current name of an aliased first component (bootp.t as
    // dhcp.t), can still be typed on into a designator.
    bool IsPrefixOfUnaliased(std::string_view name) const;
    // After a syntax error: the tokens of the rest of the text, by their spelling.
    void TokenizeRest();
    // A NUL anywhere is refused, before any other fault after it.
    void RefuseNul();

    // Grammar.
    // Starts the parse anew at at: the compiler's parser, its stack overflowing, drops what it
    // holds and the symbol that overflowed, and parses the rest of the text as a filter.
    void Restart(std::size_t at);
    // Sets the count of symbols back to what it was at a rule's start, and one: the rule's result.
    struct Reduce {
        explicit Reduce(int& stack) noexcept : stack(stack), base(stack) {}
        Reduce(int& stack, int base) noexcept : stack(stack), base(base) {}
        Reduce(const Reduce&) = delete;
        Reduce& operator=(const Reduce&) = delete;
        ~Reduce() { stack = base + 1; }
        int& stack;
        int base;
    };
    // The rules that may nest are steps (see FilterSteps.h): their depth costs no stack.
    Step<void> ParseOr();
    Step<void> ParseAnd();
    Step<void> ParseNot();      // the nots, then the primary's step
    Step<void> ParsePrimary();  // the relation's step, or else the group's
    Step<void> ParseGroup();    // ( ... ), or the fault where a test should start
    Step<void> ParseRelation(bool quantified);
    Step<void> ParseSet(Operand left);
    Step<Operand> ParseArith(unsigned expect, std::shared_ptr<TokenDefinition> field);
    Step<Operand> ParseTerm(unsigned expect, std::shared_ptr<TokenDefinition> field);
    // A minus, then the value's step.
    Step<Operand> ParseUnary(unsigned expect, std::shared_ptr<TokenDefinition> field);
    Step<Operand> ParseNegated(Lexeme minus, unsigned expect,
                               std::shared_ptr<TokenDefinition> field);
    Step<Operand> ParseValue(unsigned expect, std::shared_ptr<TokenDefinition> field);
    // A bare word; function: a function's name, whose arguments ParseFunction parses.
    Operand ParseWord(const Lexeme& word, bool& function);
    Step<Operand> ParseFunction(Lexeme name, Operand operand);
    bool ParseLayer();  // whether it is a range of layers
    void ParseSlice(Operand& operand, Kind kind);
    bool CheckSliceItem(const Lexeme& item);
    Operand ParseQuoted(const Lexeme& quoted);

    // Checks of meaning (FilterChecks.cpp).
    void CheckExists(const Operand& operand);
    void CheckLeft(const Operand& left, std::string_view op);
    void CheckOperator(const Operand& left, std::string_view op);
    void CheckValue(const Operand& left, const Operand& right);
    void CheckValues(const Operand& left, const Operand& right);
    void CheckConstant(const Operand& expression);
    void CheckArgument(std::string_view function, const Operand& argument, std::size_t index);
    void CheckSliceable(const Operand& operand);
    void CheckArithmetic(const Operand& typed, const Operand& expression);
    std::pair<std::size_t, std::size_t> RefusedOperand(const Operand& expression) const;
    // A literal against a field of a told type; false when it is refused (and noted).
    bool CheckTyped(FieldType type, const Operand& right);

    const FilterState& mState;
    FrameArena mFrames;  // before the trampoline and the steps, which it outlives
    Trampoline mTrampoline;
    FilterLexer mLexer;
    Analysis& mOut;
    EndContext mEnd;

    std::size_t mPos = 0;  // where the next lexeme starts looking
    Lexeme mPeeked;
    bool mHavePeek = false;
    bool mPeekInSlice = false;
    bool mInSlice = false;
    int mDepth = 0;  // open parentheses of tests
    // The symbols the compiler's parser would hold here (its stack, but for its first state), and
    // how many it holds: a symbol shifted on 99 overflows it.
    static constexpr int kStackEntries = 99;
    int mStack = 0;
    bool mOverflow = false;  // the parse overflowed at mOverflowAt (the end of the symbol)
    std::size_t mOverflowAt = 0;
    bool mFailed = false;  // a syntax error ended the parse

    bool mHaveSemantic = false;
    FilterAnalyzer::Error mSemantic;
    std::string mSemanticName;  // the unknown name of mSemantic, if any
    bool mSemanticContinues = false;
    // Typing on after the text can mend it (a function or reference at the end where a test
    // needs a comparison), white space after it or not.
    bool mSemanticCurable = false;
    ErrorKind mSemanticKind = ErrorKind::Type;
    bool mSemanticFinal = false;     // no word typed on mends it
    std::size_t mSemanticCount = 0;  // errors of meaning kept so far (each earlier in the text)
    // The field whose value is being read, if any: a word cut short at the end may go on into a
    // literal of it, unless it is an integer or a boolean (whose checks tell what goes on).
    std::shared_ptr<TokenDefinition> mValueOf;
};

}  // namespace Halvik::Dorrant::IP::internal
