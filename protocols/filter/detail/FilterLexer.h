// The lexer of the filter analyser: cuts a filter text into lexemes, one at a time, as the parser
// asks. It knows nothing of the catalogue: a word is a word, and the parser decides whether it is
// a designator, a keyword or a literal. Borrows the text; any thread, one lexer per analysis.
#pragma once

#include <cstddef>
#include <string_view>

namespace Halvik::Dorrant::IP::internal {

enum class LexemeType : unsigned char {
    End,        // past the last byte
    Word,       // a run of letters, digits and _ . : - (not starting with -), with an address's
                // /prefix
    String,     // "..." (raw: r"...")
    Character,  // '...'
    Reference,  // ${...}
    LParen,
    RParen,
    LBrace,
    RBrace,
    LBracket,
    RBracket,
    Comma,
    DotDot,
    Hash,
    SliceItem,   // inside a slice or layer range: a run of bytes up to , ] or white space
    Comparison,  // == != === !== > < >= <= ~
    And,         // &&
    Or,          // ||
    Not,         // !
    BitAnd,      // &
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Bad,  // a byte that starts no lexeme
};

struct Lexeme {
    LexemeType type = LexemeType::End;
    std::size_t begin = 0;
    std::size_t length = 0;
    bool raw = false;       // String: r"..."
    bool unclosed = false;  // String, Character, Reference: the text ended inside it
    // String, Character: the first escape that is not valid (length 0: none).
    std::size_t badEscape = 0;
    std::size_t badEscapeLength = 0;
    bool largeEscape = false;  // the bad escape is an octal one beyond 255

    std::size_t End() const noexcept { return begin + length; }
};

class FilterLexer {
  public:
    explicit FilterLexer(std::string_view text) noexcept : mText(text) {}

    // The next lexeme from position at (white space skipped). In a slice (inside [ ]), an item
    // is one lexeme (the parser reads its offsets), and , and ] stand as they do outside.
    Lexeme Next(std::size_t at, bool inSlice) const noexcept;

    std::string_view Text() const noexcept { return mText; }
    std::string_view TextOf(const Lexeme& lexeme) const noexcept {
        return mText.substr(lexeme.begin, lexeme.length);
    }

  private:
    Lexeme Quoted(std::size_t at, std::size_t quote, LexemeType type) const noexcept;
    Lexeme Word(std::size_t at) const noexcept;

    std::string_view mText;
};

// Whether c is white space (between lexemes).
bool IsFilterSpace(char c) noexcept;
// Whether c may start a word, and continue one.
bool IsWordStart(char c) noexcept;
bool IsWordByte(char c) noexcept;

}  // namespace Halvik::Dorrant::IP::internal
