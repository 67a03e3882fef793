#include "filter/detail/FilterLexer.h"

#include "filter/detail/FilterWords.h"

namespace Halvik::Dorrant::IP::internal {

namespace {

bool IsSpace(char c) noexcept {
    return IsFilterSpace(c);
}

bool IsAsciiDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

}  // namespace

bool IsFilterSpace(char c) noexcept {
    return c != '\0' && std::string_view(" \t\n\r\f\v").find(c) != std::string_view::npos;
}

bool IsWordStart(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsAsciiDigit(c) || c == '_' ||
           c == '.' || c == ':';
}

bool IsWordByte(char c) noexcept {
    return IsWordStart(c) || c == '-';
}

Lexeme FilterLexer::Quoted(std::size_t at, std::size_t quote, LexemeType type) const noexcept {
    Lexeme lexeme;
    lexeme.type = type;
    lexeme.begin = at;
    lexeme.raw = quote != at;
    const char close = mText[quote];
    std::size_t i = quote + 1;
    while (i < mText.size() && mText[i] != close) {
        if (mText[i] != '\\') {
            ++i;
            continue;
        }
        if (i + 1 >= mText.size()) {
            i = mText.size();
            break;
        }
        // A raw string keeps every backslash but still lets one escape its quote.
        const std::size_t span = EscapeSpan(mText.substr(i));
        const std::size_t escape = lexeme.raw ? 1 : span == 0 ? 0 : span - 1;
        // An octal escape of three digits from \400 on is more than a byte.
        const bool large = !lexeme.raw && escape == 3 && mText[i + 1] >= '4' && mText[i + 1] <= '7';
        if (large && lexeme.badEscapeLength == 0) {
            lexeme.badEscape = i;
            lexeme.badEscapeLength = 4;
            lexeme.largeEscape = true;
        }
        // An escape the end of the text cuts short is the string's end, not a fault.
        if (escape == 0 && IsEscapeCut(mText.substr(i))) {
            i = mText.size();
            break;
        }
        if (escape == 0) {
            if (lexeme.badEscapeLength == 0) {
                lexeme.badEscape = i;
                lexeme.badEscapeLength = 2;
            }
            i += 2;
        } else {
            i += 1 + escape;
        }
    }
    if (i >= mText.size()) {
        lexeme.unclosed = true;
        lexeme.length = mText.size() - at;
    } else {
        lexeme.length = i + 1 - at;
    }
    return lexeme;
}

Lexeme FilterLexer::Word(std::size_t at) const noexcept {
    std::size_t i = at;
    bool colon = false;
    while (i < mText.size() && IsWordByte(mText[i])) {
        // ".." ends a word: 4430..4434 is a range of a set.
        if (mText[i] == '.' && i + 1 < mText.size() && mText[i + 1] == '.' && i > at) break;
        colon = colon || mText[i] == ':';
        ++i;
    }
    // An address's prefix length: 10.0.0.0/8, fe80::/10 (a word that starts with a digit and
    // holds a dot, or holds a colon).
    const std::string_view word = mText.substr(at, i - at);
    const bool address = colon || (IsAsciiDigit(word.front()) && word.find('.') != word.npos);
    if (address && i + 1 < mText.size() && mText[i] == '/' && IsAsciiDigit(mText[i + 1])) {
        ++i;
        while (i < mText.size() && IsAsciiDigit(mText[i])) ++i;
    }
    Lexeme lexeme;
    lexeme.type = LexemeType::Word;
    lexeme.begin = at;
    lexeme.length = i - at;
    return lexeme;
}

Lexeme FilterLexer::Next(std::size_t at, bool inSlice) const noexcept {
    while (at < mText.size() && IsSpace(mText[at])) ++at;
    Lexeme lexeme;
    lexeme.begin = at;
    if (at >= mText.size()) {
        lexeme.begin = mText.size();
        return lexeme;
    }
    const char c = mText[at];
    const char d = at + 1 < mText.size() ? mText[at + 1] : '\0';
    const char e = at + 2 < mText.size() ? mText[at + 2] : '\0';
    auto single = [&](LexemeType type, std::size_t length = 1) {
        lexeme.type = type;
        lexeme.length = length;
        return lexeme;
    };
    if (inSlice && c != ',' && c != ']') {
        std::size_t i = at;
        while (i < mText.size() && mText[i] != ',' && mText[i] != ']') ++i;
        while (i > at && IsSpace(mText[i - 1])) --i;
        return single(LexemeType::SliceItem, i - at);
    }
    switch (c) {
        case '(':
            return single(LexemeType::LParen);
        case ')':
            return single(LexemeType::RParen);
        case '{':
            return single(LexemeType::LBrace);
        case '}':
            return single(LexemeType::RBrace);
        case '[':
            return single(LexemeType::LBracket);
        case ']':
            return single(LexemeType::RBracket);
        case ',':
            return single(LexemeType::Comma);
        case '#':
            return single(LexemeType::Hash);
        case '~':
            // ~= is an old spelling of any_ne.
            return single(LexemeType::Comparison, d == '=' ? 2 : 1);
        case '+':
            return single(LexemeType::Plus);
        case '-':
            return single(LexemeType::Minus);
        case '*':
            return single(LexemeType::Star);
        case '/':
            return single(LexemeType::Slash);
        case '%':
            return single(LexemeType::Percent);
        case '"':
            return Quoted(at, at, LexemeType::String);
        case '\'':
            return Quoted(at, at, LexemeType::Character);
        case '=':
            if (d == '=') return single(LexemeType::Comparison, e == '=' ? 3 : 2);
            return single(LexemeType::Bad);
        case '!':
            if (d == '=') return single(LexemeType::Comparison, e == '=' ? 3 : 2);
            return single(LexemeType::Not);
        case '>':
        case '<':
            return single(LexemeType::Comparison, d == '=' ? 2 : 1);
        case '&':
            return d == '&' ? single(LexemeType::And, 2) : single(LexemeType::BitAnd);
        case '|':
            return d == '|' ? single(LexemeType::Or, 2) : single(LexemeType::Bad);
        case '$':
            if (d == '{') {
                std::size_t i = at + 2;
                while (i < mText.size() && mText[i] != '}') ++i;
                lexeme.type = LexemeType::Reference;
                lexeme.unclosed = i >= mText.size();
                lexeme.length = (lexeme.unclosed ? mText.size() : i + 1) - at;
                return lexeme;
            }
            return single(LexemeType::Bad);
        case 'r':
            if (d == '"') return Quoted(at, at + 1, LexemeType::String);
            break;
        case '.':
            if (d == '.') return single(LexemeType::DotDot, 2);
            break;
        default:
            break;
    }
    if (IsWordStart(c)) return Word(at);
    return single(LexemeType::Bad);
}

}  // namespace Halvik::Dorrant::IP::internal
