// What the filter analyser offers at the cursor, and how it reads value tables: once a table,
// shared by copies, from any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "FilterFixture.h"

namespace {

using namespace testing_support;
using SuggestionKind = FilterAnalyzer::SuggestionKind;

class FilterCompletionTest : public testing::Test {
  protected:
    // The texts offered at the end of filter (or at cursor).
    std::vector<std::string> Offered(const std::string& filter,
                                     std::size_t cursor = std::string::npos,
                                     std::size_t limit = 50) {
        const auto analysis = mAnalyzer.Analyze(filter, cursor, limit);
        std::vector<std::string> texts;
        for (const auto& suggestion : analysis.completion.suggestions) {
            texts.push_back(suggestion.text);
        }
        return texts;
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    FilterCatalogue mCatalogue;
    FilterAnalyzer mAnalyzer = mCatalogue.Analyzer();
};

TEST_F(FilterCompletionTest, WhereAFieldMayStandOffersComponentsFirstThenFunctions) {
    const auto analysis = mAnalyzer.Analyze("tcp.port == 80 && tcp.f", 100);
    EXPECT_EQ(analysis.completion.begin, 18u);
    EXPECT_EQ(analysis.completion.length, 5u);
    ASSERT_FALSE(analysis.completion.suggestions.empty());
    const auto& first = analysis.completion.suggestions.front();
    EXPECT_EQ(first.kind, SuggestionKind::Field);
    EXPECT_EQ(first.text, "tcp.flags");
    EXPECT_EQ(first.detail, "Flags");
    EXPECT_EQ(first.definition, mCatalogue.Finder().Find("tcp.flags"));
    // One component a level: tcp.flags.syn waits below tcp.flags.
    EXPECT_FALSE(Has(Offered("tcp.f"), "tcp.flags.syn"));
    EXPECT_TRUE(Has(Offered("tcp.flags."), "tcp.flags.syn"));
    // Folded case, digits and '_' first.
    EXPECT_EQ(Offered("TCP.PO"), std::vector<std::string>{"tcp.port"});
    EXPECT_EQ(Offered("6lo"), std::vector<std::string>{"6lowpan"});
    EXPECT_EQ(Offered("_w"), std::vector<std::string>{"_ws"});
    EXPECT_EQ(Offered("le"), std::vector<std::string>{"len("});
    EXPECT_TRUE(Has(Offered(""), "6lowpan"));
    EXPECT_TRUE(Has(Offered("", 0, 1000), "upper("));
    EXPECT_TRUE(Has(Offered("not "), "tcp"));
    EXPECT_TRUE(Has(Offered("("), "ip"));
    EXPECT_TRUE(Has(Offered("len("), "http"));
}

TEST_F(FilterCompletionTest, AfterAFieldTheOperatorsItsFormatTakes) {
    const auto integer = Offered("ip.proto ");
    EXPECT_TRUE(Has(integer, "=="));
    EXPECT_TRUE(Has(integer, "in"));
    EXPECT_TRUE(Has(integer, "&"));
    EXPECT_FALSE(Has(integer, "contains"));
    EXPECT_FALSE(Has(integer, "matches"));
    EXPECT_TRUE(Has(integer, "and"));  // a field alone is a test
    const auto text = Offered("http.host ");
    EXPECT_TRUE(Has(text, "contains"));
    EXPECT_TRUE(Has(text, "matches"));
    EXPECT_FALSE(Has(text, "&"));
    const auto boolean = Offered("tcp.flags.syn ");
    EXPECT_TRUE(Has(boolean, "=="));
    EXPECT_FALSE(Has(boolean, ">"));
    EXPECT_FALSE(Has(boolean, "contains"));
    // A typed prefix narrows them, and the span is the operator typed so far.
    EXPECT_EQ(Offered("http.host co"), std::vector<std::string>{"contains"});
    const auto analysis = mAnalyzer.Analyze("ip.proto =", 10);
    EXPECT_EQ(analysis.completion.begin, 9u);
    EXPECT_EQ(analysis.completion.length, 1u);
    EXPECT_TRUE(Has(Offered("ip.proto ="), "=="));
    // The operator under a cursor in its middle, and the operators of a protocol.
    const auto middle = mAnalyzer.Analyze("ip.proto !== 1", 10);
    EXPECT_EQ(middle.completion.begin, 9u);
    EXPECT_EQ(middle.completion.length, 3u);
    EXPECT_TRUE(Has(Offered("tcp "), "contains"));
    EXPECT_TRUE(Has(Offered("tcp "), "["));
    EXPECT_FALSE(Has(Offered("ip.proto ="), "!="));
}

TEST_F(FilterCompletionTest, AfterAComparisonTheFieldsValuesPrintedAsItsFormatPrintsThem) {
    const auto analysis = mAnalyzer.Analyze("eth.type == ", 12);
    ASSERT_FALSE(analysis.completion.suggestions.empty());
    const auto& first = analysis.completion.suggestions.front();
    EXPECT_EQ(first.kind, SuggestionKind::Value);
    EXPECT_EQ(first.text, "0x800");
    EXPECT_EQ(first.detail, "IPv4");
    EXPECT_EQ(first.definition, mCatalogue.Finder().Find("eth.type"));
    EXPECT_EQ(Offered("ip.proto == "), (std::vector<std::string>{"1", "6", "17", "58"}));
    // By name, the name kept (its number beside it); by number, the number.
    EXPECT_EQ(Offered("ip.proto == T"), std::vector<std::string>{"TCP"});
    EXPECT_EQ(Offered("ip.proto == 1"), (std::vector<std::string>{"1", "17"}));  // by number
    EXPECT_EQ(Offered("ip.proto in {1, "), (std::vector<std::string>{"1", "6", "17", "58"}));
    EXPECT_EQ(Offered("tcp.flags.syn == "), (std::vector<std::string>{"True", "False"}));
    // The mixed formats by their first part, octal with its 0, and a 4-byte value unsigned.
    EXPECT_EQ(Offered("6lowpan.code == "), std::vector<std::string>{"10"});
    EXPECT_EQ(Offered("6lowpan.kind == "), std::vector<std::string>{"0xfffffffe"});
    EXPECT_EQ(Offered("6lowpan.mode == "), std::vector<std::string>{"010"});
    EXPECT_EQ(Offered("6lowpan.code == te"), std::vector<std::string>{"Ten"});
    EXPECT_TRUE(Offered("6lowpan.code == x").empty());
    // No table: nothing on an empty word (not the whole catalogue), the fields that may stand
    // there once a word is begun.
    EXPECT_TRUE(Offered("tcp.port == ").empty());
    EXPECT_TRUE(Has(Offered("tcp.port == t"), "tcp"));
    EXPECT_TRUE(Has(Offered("tcp.port == tcp.s"), "tcp.srcport"));
}

TEST_F(FilterCompletionTest, AfterAWholeComparisonTheLogicalOperatorsAndTheClosingParenthesis) {
    EXPECT_EQ(Offered("tcp.port == 80 "), (std::vector<std::string>{"and", "or", "&&", "||"}));
    EXPECT_EQ(Offered("(tcp.port == 80 "),
              (std::vector<std::string>{"and", "or", "&&", "||", ")"}));
    EXPECT_EQ(Offered("tcp.port == 80 a"), std::vector<std::string>{"and"});
    EXPECT_EQ(Offered("tcp.port in {80} "), (std::vector<std::string>{"and", "or", "&&", "||"}));
}

TEST_F(FilterCompletionTest, TheCursorInsideTheTextCompletesTheWordAtIt) {
    const std::string filter = "tcp.fl == 1 and ip";
    const auto analysis = mAnalyzer.Analyze(filter, 5);
    EXPECT_EQ(analysis.completion.begin, 0u);
    EXPECT_EQ(analysis.completion.length, 6u);
    ASSERT_FALSE(analysis.completion.suggestions.empty());
    EXPECT_EQ(analysis.completion.suggestions.front().text, "tcp.flags");
    // Past the end is the end; a limit caps the list, not the total.
    const auto capped = mAnalyzer.Analyze("ip.proto == ", 1000, 2);
    EXPECT_EQ(capped.completion.suggestions.size(), 2u);
    EXPECT_EQ(capped.completion.total, 4u);
    EXPECT_EQ(capped.completion.begin, 12u);
    // A leading minus is no part of the word.
    EXPECT_EQ(mAnalyzer.Analyze("ip.proto == -6", 14).completion.begin, 13u);
    // No cursor, no completion.
    EXPECT_TRUE(mAnalyzer.Analyze("ip.proto == ").completion.suggestions.empty());
    // Nothing fits after an error before the cursor.
    EXPECT_TRUE(Offered("tcp udp ").empty());
}

TEST_F(FilterCompletionTest, ValueTablesAreReadOnceAndSharedByCopies) {
    mAnalyzer.Analyze("ip.proto == TCP and ip.proto == 6", 33);
    const int afterFirst = mCatalogue.reads;
    EXPECT_GE(afterFirst, 1);
    const FilterAnalyzer copy = mAnalyzer;
    copy.Analyze("ip.proto == UDP", 15);
    EXPECT_EQ(mCatalogue.reads, afterFirst);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 50; ++j) {
                EXPECT_EQ(copy.Analyze("eth.type == IPv4 and dns.qry.type == AAAA", 40).verdict,
                          FilterAnalyzer::Verdict::Valid);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mCatalogue.reads, afterFirst + 2);  // eth.type's and dns.qry.type's, once each
}

TEST_F(FilterCompletionTest, NearMatchesStayRightPastTheNamesKept) {
    for (int i = 0; i < 300; ++i) {
        const auto analysis = mAnalyzer.Analyze("zz" + std::to_string(i) + "q.port");
        EXPECT_EQ(analysis.verdict, FilterAnalyzer::Verdict::Invalid);
    }
    const auto analysis = mAnalyzer.Analyze("tcp.prot");
    ASSERT_FALSE(analysis.error.nearMatches.empty());
    EXPECT_EQ(analysis.error.nearMatches.front()->Designator(), "tcp.port");
    EXPECT_EQ(mAnalyzer.Analyze("tcp.prot").error.nearMatches, analysis.error.nearMatches);
}

TEST_F(FilterCompletionTest, AReaderThatThrowsIsAskedAgainNextTime) {
    int calls = 0;
    const FilterAnalyzer analyzer(mCatalogue.Finder(), [&](const auto&, auto&) -> bool {
        if (++calls == 1) throw std::runtime_error("not now");
        return false;
    });
    EXPECT_THROW(analyzer.Analyze("ip.proto == TCP"), std::runtime_error);
    EXPECT_EQ(analyzer.Analyze("ip.proto == TCP").verdict, FilterAnalyzer::Verdict::Invalid);
    EXPECT_EQ(calls, 2);
    // Without a reader no field has a table: a name is no number.
    const FilterAnalyzer bare(mCatalogue.Finder());
    EXPECT_EQ(bare.Analyze("ip.proto == TCP").error.message, "\"TCP\" is not a valid number.");
}

}  // namespace
