// The parser's cases: slices and their blanks, escapes and character constants, a literal cut by
// a colon or a dot, the kinds of the tokens after an error, and messages that stay printable
// whatever bytes the text holds. The verdicts and places are the analyser's compiler's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilterFixture.h"

namespace {

using namespace testing_support;
using Verdict = FilterAnalyzer::Verdict;
using TokenKind = FilterAnalyzer::TokenKind;

class FilterParserCasesTest : public testing::Test {
  protected:
    FilterCatalogue mCatalogue;
    FilterAnalyzer mAnalyzer = mCatalogue.Analyzer();
};

struct Case {
    std::string filter;
    Verdict verdict;
    std::size_t begin;
    std::size_t length;
};

void ExpectCases(FilterAnalyzer& analyzer, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const auto analysis = analyzer.Analyze(c.filter);
        EXPECT_EQ(analysis.verdict, c.verdict) << c.filter << ": " << analysis.error.message;
        if (c.verdict == Verdict::Valid) continue;
        EXPECT_EQ(analysis.error.begin, c.begin) << c.filter << ": " << analysis.error.message;
        EXPECT_EQ(analysis.error.length, c.length) << c.filter << ": " << analysis.error.message;
    }
}

TEST_F(FilterParserCasesTest, SliceItemsAndTheBlanksAroundThem) {
    ExpectCases(mAnalyzer,
                {
                    {"eth.src[1 :2] == 1", Verdict::Valid, 0, 0},
                    {"eth.src[1: 2] == 1", Verdict::Valid, 0, 0},
                    {"eth.src[ 1 - 2 ] == 1", Verdict::Valid, 0, 0},
                    {"eth.src[:3] == 1", Verdict::Valid, 0, 0},
                    {"eth.src[1 2] == 1", Verdict::Invalid, 8, 3},
                    // Blanks alone are an item, and no number.
                    {"eth.src[ ] == 1", Verdict::Invalid, 8, 1},
                    {"eth.src[  ] == 1", Verdict::Invalid, 8, 2},
                    {"eth.src[1, ] == 1", Verdict::Invalid, 10, 1},
                    {"eth.src[1,\t] == 1", Verdict::Invalid, 10, 1},
                    {"eth.src[ ,1] == 1", Verdict::Invalid, 8, 1},
                    {"eth.src[] == 1", Verdict::Invalid, 8, 1},
                    {"eth.src[,] == 1", Verdict::Invalid, 8, 1},
                    {"eth.src[ ", Verdict::Incomplete, 9, 0},
                    {"eth.src[1,", Verdict::Incomplete, 10, 0},
                    {"eth.src[" + std::string(67, '1') + ":2] == 1", Verdict::Invalid, 8, 69},
                    // A layer: digits, or a range in brackets.
                    {"ip.proto#1 == 6", Verdict::Valid, 0, 0},
                    {"ip.proto#x == 6", Verdict::Invalid, 9, 1},
                    {"ip.proto# ", Verdict::Invalid, 9, 1},
                    {"xyz#1 == 1", Verdict::Invalid, 0, 3},
                    {"xyz[1] == 1", Verdict::Invalid, 0, 3},
                    {"len(tcp)[1] == 1", Verdict::Invalid, 0, 3},
                });
}

TEST_F(FilterParserCasesTest, EscapesAndCharacterConstants) {
    ExpectCases(mAnalyzer,
                {
                    // A character constant is refused as a whole.
                    {"tcp.port == '\\777'", Verdict::Invalid, 12, 6},
                    {"tcp.port == '\\x'", Verdict::Invalid, 12, 4},
                    {"tcp.port == '\\q'", Verdict::Invalid, 12, 4},
                    {"tcp.port == 'ab\\q'", Verdict::Invalid, 12, 6},
                    {"tcp.port == '\\u12'", Verdict::Invalid, 12, 6},
                    {"tcp.port == '\\U1234567'", Verdict::Invalid, 12, 11},
                    {"tcp.port == '\\u00e9'", Verdict::Valid, 0, 0},
                    {"tcp.port == '\\x4'", Verdict::Valid, 0, 0},
                    {"tcp.port == '\\777", Verdict::Incomplete, 17, 0},
                    {"tcp.port == '\x01\x7f'", Verdict::Invalid, 12, 4},
                    {"tcp.port == '\xc3\xa9'", Verdict::Invalid, 12, 4},
                    // A string's escape is refused alone; a universal character
                    // name with the hex digits it has.
                    {"tcp.port == \"\\u12\"", Verdict::Invalid, 13, 4},
                    {"tcp.port == \"a\\u12 b\"", Verdict::Invalid, 14, 4},
                    {"tcp.port == \"\\u12\" and \"\\U1234567\"", Verdict::Invalid, 13, 4},
                    {"tcp.port == \"\\q1\"", Verdict::Invalid, 13, 2},
                    {"tcp.port == \"\\777", Verdict::Invalid, 13, 4},
                    // Cut short by the end, an escape may still be finished.
                    {"tcp.port == \"\\u12", Verdict::Incomplete, 17, 0},
                    {"tcp.port == \"\\U1234567", Verdict::Incomplete, 22, 0},
                    {"tcp.port == \"\\x", Verdict::Incomplete, 15, 0},
                });
}

TEST_F(FilterParserCasesTest, LiteralsCutByAColonOrADot) {
    ExpectCases(mAnalyzer,
                {
                    {"ip.proto == ab:cd", Verdict::Invalid, 12, 5},
                    {"ip.proto == fe.1", Verdict::Invalid, 12, 4},
                    {"ip.proto == AB-c", Verdict::Invalid, 12, 4},
                    {"ip.proto == Ab.x", Verdict::Invalid, 12, 4},
                    {"ip.proto == aB-", Verdict::Invalid, 12, 3},
                    {"ip.proto == a.", Verdict::Incomplete, 13, 1},
                    {"ip.proto == fe.", Verdict::Incomplete, 14, 1},
                    {"ip.ttl == ab", Verdict::Incomplete, 10, 2},
                    {"ip.ttl == AB:", Verdict::Incomplete, 12, 1},
                    {"tcp.port == ab:cd:e", Verdict::Incomplete, 17, 2},
                    {"ip.src == ab:cd:e", Verdict::Incomplete, 15, 2},
                    {"tcp.port == 0b", Verdict::Valid, 0, 0},
                    // A name in another letter case is no designator.
                    {"http.host == \"a\" and TCP.PORT == 1", Verdict::Invalid, 21, 8},
                    {"tcp.port == 1 and Tcp.Port", Verdict::Invalid, 18, 8},
                    {"tcp.port == 1 and 6LOWPAN.HOPLIMIT == 1", Verdict::Invalid, 18, 16},
                });
}

// Without a told type the field's format gives its class, and a class refuses what no field of
// it takes: the other side's class, an operator, a slice, arithmetic.
TEST_F(FilterParserCasesTest, WhatAFieldsClassRefuses) {
    ExpectCases(
        mAnalyzer,
        {
            {"ip.ttl == http.host", Verdict::Invalid, 10, 9},
            {"http.host == eth.src", Verdict::Invalid, 13, 7},
            {"tcp == ip.ttl", Verdict::Invalid, 7, 6},
            {"tcp.flags.ack == eth.src", Verdict::Invalid, 17, 7},
            // A protocol's name on the right may still grow into a field's.
            {"http.host == tcp", Verdict::Incomplete, 13, 3},
            {"eth.src == tcp", Verdict::Incomplete, 11, 3},
            {"tcp.flags.ack == tcp", Verdict::Incomplete, 17, 3},
            {"tcp.flags.ack contains 1", Verdict::Invalid, 0, 13},
            {"ip.ttl matches \"a\"", Verdict::Invalid, 0, 6},
            {"tcp contains \"a\"", Verdict::Valid, 0, 0},
            {"eth.src[1] contains 1", Verdict::Valid, 0, 0},
            {"tcp.flags.ack[1] == 1", Verdict::Invalid, 0, 13},
            {"ip.ttl[1] == 1", Verdict::Invalid, 0, 6},
            {"http.host[1] == 1", Verdict::Valid, 0, 0},
            {"-eth.src == 1", Verdict::Invalid, 1, 7},
            {"-http.host == 1", Verdict::Invalid, 1, 9},
            {"-tcp.flags.ack == 1", Verdict::Invalid, 1, 13},
            {"ip.ttl + 1 == ip.ttl", Verdict::Valid, 0, 0},
            {"ip.ttl & 1 == 1", Verdict::Valid, 0, 0},
            {"{ip.ttl + 1} == 2", Verdict::Valid, 0, 0},
            {"len(tcp) + 1 == 1", Verdict::Valid, 0, 0},
            // An expression on the left that starts with a literal.
            {"1 + ip.ttl == 1", Verdict::Invalid, 0, 1},
            {"{1} + ip.ttl == 1", Verdict::Invalid, 1, 1},
            {"\"a\" & 1 == 1", Verdict::Invalid, 0, 3},
            {"x + 1 == 1", Verdict::Invalid, 0, 1},
            // Each literal of an expression on the right is a value of the left side's field.
            {"ip.ttl == 1 + \"a\"", Verdict::Invalid, 14, 3},
            {"ip.ttl == x + 1", Verdict::Invalid, 10, 1},
            {"ip.ttl == r\"a\" + 1", Verdict::Invalid, 10, 4},
            {"ip.ttl == True + 1", Verdict::Invalid, 10, 4},
            {"ip.ttl + 1 == x", Verdict::Invalid, 14, 1},
            {"ip.ttl == {1 + 2}", Verdict::Valid, 0, 0},
            {"ip.ttl == ip.ttl + 1", Verdict::Valid, 0, 0},
            {"ip.ttl == 0x", Verdict::Incomplete, 10, 2},
            {"ip.ttl == 0b", Verdict::Valid, 0, 0},
            {"ip.ttl == 0B", Verdict::Valid, 0, 0},
            {"ip.ttl == 'a'", Verdict::Valid, 0, 0},
            {"http.host == 'a'", Verdict::Valid, 0, 0},
            {"ip.ttl in {1 x}", Verdict::Invalid, 13, 1},
            // Functions' arguments.
            {"abs(ip.ttl + 1) == 1", Verdict::Valid, 0, 0},
            {"upper(eth.src) == \"a\"", Verdict::Invalid, 6, 7},
            {"max(ip.ttl, http.host) == 1", Verdict::Invalid, 12, 9},
            {"min(ip.ttl, 1, \"a\") == 1", Verdict::Invalid, 15, 3},
            {"len(1) == 1", Verdict::Invalid, 4, 1},
            {"ip.proto#[ ] == 1", Verdict::Invalid, 10, 1},
        });
}

TEST_F(FilterParserCasesTest, NearMatchesOfANameInAnotherCase) {
    const auto folded = mAnalyzer.Analyze("tcp.port == 1 and Tcp.Port");
    ASSERT_FALSE(folded.error.nearMatches.empty());
    EXPECT_EQ(folded.error.nearMatches.front()->Designator(), "tcp.port");
    // A designator with capitals of its own is near only in its own case.
    const auto own = mAnalyzer.Analyze("6lowpan.HopLimitt == 1");
    ASSERT_FALSE(own.error.nearMatches.empty());
    EXPECT_EQ(own.error.nearMatches.front()->Designator(), "6lowpan.HopLimit");
}

// After the error the rest of the text is still told apart, for a host's colours.
TEST_F(FilterParserCasesTest, TheTokensAfterAnError) {
    const std::string filter =
        "tcp.port == 80 ) eq and in bitwise_and len(x) ip.src {1} [1:2] , .. # \"s\" r\"s\" 'c' "
        "+ - * / % & ! ip.proto TCP ${tcp.port} in {1 ..2 , 3} abs(1) , x";
    const auto analysis = mAnalyzer.Analyze(filter);
    EXPECT_EQ(analysis.verdict, Verdict::Invalid);
    EXPECT_EQ(analysis.error.begin, 15u);
    const std::vector<TokenKind> kinds = {
        TokenKind::Field,
        TokenKind::Comparison,
        TokenKind::Number,
        TokenKind::Parenthesis,
        TokenKind::Comparison,
        TokenKind::Logical,
        TokenKind::Keyword,
        TokenKind::Arithmetic,
        TokenKind::Function,
        TokenKind::Parenthesis,
        TokenKind::Unknown,
        TokenKind::Parenthesis,
        TokenKind::Field,
        TokenKind::Grouping,
        TokenKind::Number,
        TokenKind::Grouping,
        TokenKind::Slice,
        TokenKind::Slice,
        TokenKind::Slice,
        TokenKind::Separator,
        TokenKind::Set,
        TokenKind::Layer,
        TokenKind::String,
        TokenKind::RawString,
        TokenKind::Character,
        TokenKind::Arithmetic,
        TokenKind::Arithmetic,
        TokenKind::Arithmetic,
        TokenKind::Arithmetic,
        TokenKind::Arithmetic,
        TokenKind::Arithmetic,
        TokenKind::Logical,
        TokenKind::Field,
        TokenKind::ValueName,
        TokenKind::FieldReference,
        TokenKind::Keyword,
        TokenKind::Set,
        TokenKind::Number,
        TokenKind::Set,
        TokenKind::Number,
        TokenKind::Set,
        TokenKind::Number,
        TokenKind::Set,
        TokenKind::Function,
        TokenKind::Parenthesis,
        TokenKind::Number,
        TokenKind::Parenthesis,
        TokenKind::Separator,
        TokenKind::Unknown,
    };
    std::vector<TokenKind> seen;
    for (const auto& token : analysis.tokens) seen.push_back(token.kind);
    EXPECT_EQ(seen, kinds);
    // The reference names its field; the value name its field too.
    for (const auto& token : analysis.tokens) {
        if (token.kind == TokenKind::FieldReference || token.kind == TokenKind::ValueName) {
            EXPECT_TRUE(token.definition) << filter.substr(token.begin, token.length);
        }
    }
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (lead >= 0x80 && lead < 0xC2) return false;
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

TEST_F(FilterParserCasesTest, MessagesKeepUtf8AndSpellOtherBytes) {
    struct Message {
        std::string constant;
        std::string shown;
    } const messages[] = {
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xe0\xa0\x80\xe0\x80\x80", "\xe0\xa0\x80\\xe0\\x80\\x80"},  // too short a form
        {"\xed\x9f\xbf\xed\xa0\x80", "\xed\x9f\xbf\\xed\\xa0\\x80"},  // a surrogate
        {"\xf0\x90\x80\x80\xf0\x80\x80\x80", "\xf0\x90\x80\x80\\xf0\\x80\\x80\\x80"},
        {"\xf4\x8f\xbf\xbf\xf4\x90\x80\x80\xf5",
         "\xf4\x8f\xbf\xbf\\xf4\\x90\\x80\\x80\\xf5"},  // past U+10FFFF
        {"\xe1\x80"
         "A\xe1"
         "A\xc3",
         "\\xe1\\x80A\\xe1A\\xc3"},  // cut characters
        {"\x01\x7f", "\\x01\\x7f"},
        // A long word keeps its first 40 bytes, whole characters only, and its closing quote.
        {std::string(38, 'a') + "\xc3\xa9" + std::string(12, 'b'), std::string(38, 'a') + "..."},
    };
    for (const auto& m : messages) {
        const auto analysis = mAnalyzer.Analyze("tcp.port == '" + m.constant + "'");
        EXPECT_EQ(analysis.verdict, Verdict::Invalid);
        EXPECT_EQ(analysis.error.message,
                  "'" + m.shown + "' is too long to be a valid character constant.");
    }
}

TEST_F(FilterParserCasesTest, ALongMessageIsCutOnCharacters) {
    // Short words of two-byte characters, at every alignment against the cut.
    for (std::size_t pad = 0; pad < 4; ++pad) {
        std::string body(pad, 'a');
        for (int i = 0; i < 200; ++i) body += " \xc3\xa9\xc3\xa9";
        const auto analysis = mAnalyzer.Analyze("tcp.port == '" + body + "'");
        EXPECT_EQ(analysis.verdict, Verdict::Invalid);
        const std::string& message = analysis.error.message;
        EXPECT_LT(message.size(), 520u) << pad;
        EXPECT_NE(message.find(" ... "), std::string::npos) << pad;
        EXPECT_TRUE(IsUtf8(message)) << pad << ": " << message;
        EXPECT_TRUE(message.ends_with("' is too long to be a valid character constant.")) << pad;
    }
}

}  // namespace
