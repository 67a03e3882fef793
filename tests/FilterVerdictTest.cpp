// A verdict true at every keystroke: no prefix of a valid filter is invalid, and what is cut short
// at the end (a number, an escape, a range, an operator, a word that may become a designator) is
// incomplete, while what no typing mends stays invalid. And the places the compiler names.
#include <gtest/gtest.h>

#include <string>

#include "FilterFixture.h"

namespace {

using namespace testing_support;
using Verdict = FilterAnalyzer::Verdict;

class FilterVerdictTest : public testing::Test {
  protected:
    FilterCatalogue mCatalogue;
    FilterAnalyzer mAnalyzer = mCatalogue.Analyzer();
};

TEST_F(FilterVerdictTest, NoPrefixOfAValidFilterIsInvalid) {
    const char* const filters[] = {
        "ip.src == 10.0.0.1",
        "tcp.port in {1, 80..90} and ip.src == 10.0.0.0/8",
        "(tcp) && udp",
        "len(http.host) > 5",
        "any ip.src != 10.0.0.1",
        "eth.src == ff:ff:ff:ff:ff:ff",
        "http.host contains \"a\\x41\\u00e9\\U0001F600\" || http.host matches r\"^w\"",
        "eth.src[1-2] == aa:bb and eth.src[-1:] == 01",
        "${ip.src} == ip.dst",
        "tcp.flags.ackd == true",
        "ip.proto == TCP or not tcp.port >= 0x50",
    };
    for (const std::string filter : filters) {
        ASSERT_EQ(mAnalyzer.Analyze(filter).verdict, Verdict::Valid) << filter;
        for (std::size_t end = 0; end < filter.size(); ++end) {
            const auto analysis = mAnalyzer.Analyze(filter.substr(0, end));
            EXPECT_NE(analysis.verdict, Verdict::Invalid)
                << "[" << filter.substr(0, end) << "] " << analysis.error.message;
        }
    }
}

TEST_F(FilterVerdictTest, WhatNoTypingMendsStaysInvalid) {
    struct Case {
        const char* filter;
        Verdict verdict;
    } const cases[] = {
        {"ip.ttl == abc", Verdict::Invalid},           // no number, name or field starts so
        {"http.host matches a", Verdict::Invalid},     // only a string is matched
        {"http.host matches r", Verdict::Incomplete},  // r"..."
        {"tcp & 1", Verdict::Invalid},                 // the fault is the protocol's, not the 1
        {"\"abc\"", Verdict::Invalid},                 // a string is no test, whatever follows
        {"len(tcp)", Verdict::Incomplete},             // > 1
        {"len(tcp) ", Verdict::Incomplete},
        {"tcp.port == 80 and", Verdict::Incomplete},
        {"tcp.port == 80 &", Verdict::Incomplete},  // &&
        {"tcp.port == 80 xyz", Verdict::Invalid},
        {"ip.src == 10.0.", Verdict::Incomplete},
        {"ip.src == 10.0.0.0/", Verdict::Incomplete},
        {"tcp.port in {1 .", Verdict::Incomplete},  // ..
        {"eth.src[2-", Verdict::Incomplete},
        {"eth.src[2-x", Verdict::Invalid},
        {"http.host == \"\\u00", Verdict::Incomplete},
        {"http.host == \"\\u00x", Verdict::Invalid},
        {"eth.src == 00:11:22:33:44:55:6", Verdict::Incomplete},
        {"eth.src == 00:11:zz", Verdict::Invalid},
        {"ip.proto == ud", Verdict::Incomplete},  // udp.port, UDP
        {"eq", Verdict::Invalid},
    };
    for (const auto& c : cases) {
        const auto analysis = mAnalyzer.Analyze(c.filter);
        EXPECT_EQ(analysis.verdict, c.verdict) << c.filter << ": " << analysis.error.message;
    }
}

TEST_F(FilterVerdictTest, ThePlacesTheCompilerNames) {
    struct Case {
        const char* filter;
        Verdict verdict;
        std::size_t begin;
        std::size_t length;
    } const cases[] = {
        // Comparisons chain: the middle operand is the left side of the next one.
        {"tcp.port == 80 == 90", Verdict::Invalid, 12, 2},
        {"tcp.port == ip.ttl == 90", Verdict::Valid, 0, 0},
        {"tcp.port == 80 contains 1", Verdict::Invalid, 15, 8},
        {"tcp.port == 80 ==", Verdict::Incomplete, 17, 0},
        // & binds tighter than ==: the next left side, 80 & ip.ttl, starts with a literal.
        {"tcp.port == 80 & ip.ttl == 1", Verdict::Invalid, 12, 2},
        // A string cut after a backslash ends before it; a reference cut short at no place.
        {"http.host == \"abc\\", Verdict::Incomplete, 17, 0},
        {"http.host == \"abc\\\\", Verdict::Incomplete, 19, 0},
        {"tcp.port == ${tcp.po", Verdict::Incomplete, 0, 0},
        // upper and lower take no field whose format tells it holds no text.
        {"upper(ip.ttl) == \"a\"", Verdict::Invalid, 6, 6},
        {"lower(tcp) == \"a\"", Verdict::Invalid, 6, 3},
        {"upper(http.host) == \"A\"", Verdict::Valid, 0, 0},
    };
    for (const auto& c : cases) {
        const auto analysis = mAnalyzer.Analyze(c.filter);
        EXPECT_EQ(analysis.verdict, c.verdict) << c.filter << ": " << analysis.error.message;
        if (c.verdict == Verdict::Valid) continue;
        EXPECT_EQ(analysis.error.begin, c.begin) << c.filter << ": " << analysis.error.message;
        EXPECT_EQ(analysis.error.length, c.length) << c.filter << ": " << analysis.error.message;
    }
}

// The compiler's parser holds 99 symbols; the one that overflows it is dropped with all before
// it, and the rest of the text is parsed as a filter of its own.
TEST_F(FilterVerdictTest, NestingAsDeepAsTheCompilersParserHolds) {
    const auto repeat = [](std::string_view text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    const auto nested = [&](std::string_view open, int depth, std::string_view inner,
                            std::string_view close) {
        return repeat(open, depth) + std::string(inner) + repeat(close, depth);
    };
    struct Case {
        std::string filter;
        Verdict verdict;
        std::size_t begin;
    } const cases[] = {
        {nested("(", 97, "tcp", ")"), Verdict::Valid, 0},
        {nested("(", 98, "tcp", ")"), Verdict::Invalid, 102},   // the second )
        {nested("(", 99, "tcp", ")"), Verdict::Invalid, 102},   // the first
        {nested("(", 120, "tcp", ")"), Verdict::Invalid, 143},  // the 21st
        {repeat("(", 100) + "tcp", Verdict::Valid, 0},
        {"tcp or " + nested("(", 97, "udp", ")"), Verdict::Invalid, 107},
        {"tcp and udp or " + nested("(", 95, "udp", ")"), Verdict::Valid, 0},
        {nested("len(", 48, "tcp", ")") + " == 1", Verdict::Invalid, 4},  // of meaning
        {nested("len(", 49, "tcp", ")"), Verdict::Invalid, 200},
        {nested("len(", 50, "tcp", ")"), Verdict::Invalid, 203},
        {"tcp.port == " + nested("{", 96, "1", "}"), Verdict::Invalid, 110},
        {"tcp.port == " + nested("{", 98, "1", "}"), Verdict::Invalid, 111},
    };
    for (const auto& c : cases) {
        const auto analysis = mAnalyzer.Analyze(c.filter);
        EXPECT_EQ(analysis.verdict, c.verdict) << c.filter << ": " << analysis.error.message;
        if (c.verdict != Verdict::Valid) {
            EXPECT_EQ(analysis.error.begin, c.begin) << c.filter << ": " << analysis.error.message;
        }
    }
}

}  // namespace
