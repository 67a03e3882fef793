// The parser of the filter analyser: a recursive descent over the lexer's lexemes that fills an
// Analysis (tokens, verdict, error) and notes what the text could go on with at its end (the
// completion's context). Syntax errors end the parse at once; the first error of meaning (a value
// a field's format cannot take, an unknown function) is kept and reported only when the syntax is
// sound, as the analyser's compiler does. One parser per analysis, on one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "filter/FilterAnalyzer.h"
#include "filter/detail/FilterLexer.h"
#include "filter/detail/FilterState.h"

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
    void Fail(FilterAnalyzer::Verdict verdict, std::size_t begin, std::size_t length,
              std::string message);
    void FailUnexpected(const Lexeme& lexeme);
    // The first error of meaning; unknownName: the name it could not find (for near matches);
    // continues: typing on after it (when it ends the text) can make it right.
    void Semantic(std::size_t begin, std::size_t length, std::string message,
                  std::string_view unknownName = {}, bool continues = false);
    void Finish();

    // Grammar.
    // Enters a bracket; past the compiler's depth fails and returns false.
    bool Open();
    void ParseOr();
    void ParseAnd();
    void ParseNot();
    void ParsePrimary();
    void ParseRelation(bool quantified);
    void ParseSet(const Operand& left);
    Operand ParseArith(unsigned expect, const std::shared_ptr<TokenDefinition>& field);
    Operand ParseTerm(unsigned expect, const std::shared_ptr<TokenDefinition>& field);
    Operand ParseUnary(unsigned expect, const std::shared_ptr<TokenDefinition>& field);
    Operand ParseValue(unsigned expect, const std::shared_ptr<TokenDefinition>& field);
    Operand ParseWord(const Lexeme& word);
    void ParseFunction(const Lexeme& name, Operand& operand);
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
    // A literal against a field of a told type; false when it is refused (and noted).
    bool CheckTyped(FieldType type, const Operand& right);

    const FilterState& mState;
    FilterLexer mLexer;
    Analysis& mOut;
    EndContext mEnd;

    std::size_t mPos = 0;  // where the next lexeme starts looking
    Lexeme mPeeked;
    bool mHavePeek = false;
    bool mPeekInSlice = false;
    bool mInSlice = false;
    int mDepth = 0;  // open parentheses of tests
    // Open brackets of every kind, and how many the compiler's parser holds.
    static constexpr int kMaxNesting = 97;
    int mNesting = 0;
    bool mFailed = false;  // a syntax error ended the parse

    bool mHaveSemantic = false;
    FilterAnalyzer::Error mSemantic;
    std::string mSemanticName;  // the unknown name of mSemantic, if any
    bool mSemanticContinues = false;
};

}  // namespace Halvik::Dorrant::IP::internal
