// What a filter toolbar relies on: tokens for the whole text, the token at the cursor, taking a
// suggestion inside a word, the order of suggestions, error kinds, messages safe to print, and an
// analysis of any text on a small worker stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "FilterFixture.h"
#include "filter/FilterText.h"

namespace {

using namespace testing_support;
using ErrorKind = FilterAnalyzer::ErrorKind;
using Kind = FilterAnalyzer::TokenKind;
using Verdict = FilterAnalyzer::Verdict;

class FilterToolbarTest : public testing::Test {
  protected:
    std::vector<std::string> Offered(const std::string& filter) {
        std::vector<std::string> texts;
        for (const auto& s : mAnalyzer.Analyze(filter, filter.size(), 50).completion.suggestions)
            texts.push_back(s.text);
        return texts;
    }

    FilterCatalogue mCatalogue;
    FilterAnalyzer mAnalyzer = mCatalogue.Analyzer();
};

TEST_F(FilterToolbarTest, TokensGoOnPastTheFirstFault) {
    const std::string filter = "le && tcp.port == 80 && ip.proto == TCP && \"x\" (";
    const auto analysis = mAnalyzer.Analyze(filter);
    ASSERT_EQ(analysis.verdict, Verdict::Invalid);
    EXPECT_EQ(analysis.error.begin, 0u);
    std::vector<Kind> kinds;
    for (const auto& token : analysis.tokens) kinds.push_back(token.kind);
    EXPECT_EQ(kinds,
              (std::vector<Kind>{Kind::Comparison, Kind::Logical, Kind::Field, Kind::Comparison,
                                 Kind::Number, Kind::Logical, Kind::Field, Kind::Comparison,
                                 Kind::ValueName, Kind::Logical, Kind::String, Kind::Parenthesis}));
    EXPECT_EQ(analysis.tokens[2].definition, mCatalogue.Finder().Find("tcp.port"));
    EXPECT_EQ(analysis.tokens[8].definition, mCatalogue.Finder().Find("ip.proto"));
    // Sets, slices and layers after a fault keep their kinds.
    const auto rest = mAnalyzer.Analyze(") tcp.port in {1, 2..3} && eth.src[1:2] == ip.proto#2");
    std::vector<Kind> restKinds;
    for (const auto& token : rest.tokens) restKinds.push_back(token.kind);
    EXPECT_EQ(restKinds, (std::vector<Kind>{
                             Kind::Parenthesis, Kind::Field, Kind::Keyword, Kind::Set, Kind::Number,
                             Kind::Set, Kind::Number, Kind::Set, Kind::Number, Kind::Set,
                             Kind::Logical, Kind::Field, Kind::Slice, Kind::Slice, Kind::Slice,
                             Kind::Comparison, Kind::Field, Kind::Layer, Kind::Number}));
}

TEST_F(FilterToolbarTest, TokenAtTheCursor) {
    const auto analysis = mAnalyzer.Analyze("tcp.port ==80");
    struct Case {
        std::size_t cursor;
        const char* token;  // null: none
    } const cases[] = {{0, "tcp.port"}, {3, "tcp.port"}, {8, "tcp.port"}, {9, "=="},
                       {11, "80"},      {13, "80"},      {99, nullptr}};
    for (const auto& c : cases) {
        const auto* token = FilterAnalyzer::TokenAt(analysis, c.cursor);
        if (!c.token) {
            EXPECT_EQ(token, nullptr) << c.cursor;
            continue;
        }
        ASSERT_NE(token, nullptr) << c.cursor;
        EXPECT_EQ(std::string("tcp.port ==80").substr(token->begin, token->length), c.token)
            << c.cursor;
    }
    EXPECT_EQ(FilterAnalyzer::TokenAt(mAnalyzer.Analyze("tcp  or udp"), 4), nullptr);
    EXPECT_EQ(FilterAnalyzer::TokenAt(mAnalyzer.Analyze(""), 0), nullptr);
}

TEST_F(FilterToolbarTest, TakingASuggestionInsideAWordKeepsWhatGoesOnFromIt) {
    struct Case {
        const char* filter;
        std::size_t cursor;
        const char* take;  // the suggestion's text, which must be offered
        const char* text;  // the text after
        std::size_t after;
    } const cases[] = {
        {"tcp.port == 80", 2, "tcp", "tcp.port == 80", 3},
        {"tcp.port == 80", 5, "tcp.port", "tcp.port == 80", 8},
        {"tcp.p == 80", 5, "tcp.port", "tcp.port == 80", 8},
        {"tcp.pxyz", 5, "tcp.port", "tcp.port", 8},
        {"ip.src", 1, "ip", "ip.src", 2},
        {"ip.proto == T", 13, "TCP", "ip.proto == TCP", 15},
        {"ip.proto == TC or udp", 13, "TCP", "ip.proto == TCP or udp", 15},
        {"tcp.port = 1", 10, "==", "tcp.port == 1", 11},
        {"le", 1, "len(", "len(", 4},
    };
    for (const auto& c : cases) {
        const auto analysis = mAnalyzer.Analyze(c.filter, c.cursor, 100);
        const auto& suggestions = analysis.completion.suggestions;
        const auto found = std::find_if(suggestions.begin(), suggestions.end(),
                                        [&](const auto& s) { return s.text == c.take; });
        ASSERT_NE(found, suggestions.end()) << c.filter << " @" << c.cursor << ": " << c.take;
        EXPECT_EQ(analysis.completion.begin + analysis.completion.prefix, c.cursor) << c.filter;
        const auto applied = FilterAnalyzer::Apply(c.filter, analysis.completion, *found);
        EXPECT_EQ(applied.text, c.text) << c.filter << " @" << c.cursor;
        EXPECT_EQ(applied.cursor, c.after) << c.filter << " @" << c.cursor;
    }
    // A completion of another text is clamped to it.
    FilterAnalyzer::Completion stale;
    stale.begin = 50;
    stale.length = 9;
    stale.prefix = 3;
    const auto applied = FilterAnalyzer::Apply("tcp", stale, {});
    EXPECT_EQ(applied.text, "tcp");
    EXPECT_EQ(applied.cursor, 3u);
}

TEST_F(FilterToolbarTest, SuggestionsInTheOrderAPersonLooksForThem) {
    // The name typed first, shorter names next, '_' and digits after letters, letters folded.
    const auto fields = Offered("ip");
    ASSERT_GE(fields.size(), 2u);
    EXPECT_EQ(fields.front(), "ip");
    const auto all = Offered("");
    const auto at = [&](const char* name) {
        return std::find(all.begin(), all.end(), name) - all.begin();
    };
    EXPECT_LT(at("ip"), at("eth"));
    EXPECT_LT(at("tcp"), at("frame"));
    EXPECT_LT(at("frame"), at("6lowpan"));
    // After a digit at a value's place, no designator (6lowpan after ip.ttl == 6).
    EXPECT_TRUE(Offered("ip.ttl == 6").empty());
    EXPECT_TRUE(std::find(Offered("ip.ttl == 6l").begin(), Offered("ip.ttl == 6l").end(),
                          "6lowpan") == Offered("ip.ttl == 6l").end());
    EXPECT_FALSE(Offered("ip.ttl == ip.t").empty());
}

TEST_F(FilterToolbarTest, ErrorKinds) {
    struct Case {
        const char* filter;
        ErrorKind kind;
    } const cases[] = {
        {"tcp.port == 80", ErrorKind::None},
        {"tcp.port ==", ErrorKind::UnexpectedEnd},
        {"tcp.port == 80 udp", ErrorKind::Unexpected},
        {"tcp.port == \x1b", ErrorKind::BadCharacter},
        {"http.host == \"a\\q\"", ErrorKind::BadLiteral},
        {"eth.src[1x] == 01", ErrorKind::BadRange},
        {"tcp.prot == 1", ErrorKind::UnknownName},
        {"lenn(tcp) == 1", ErrorKind::UnknownFunction},
        {"len(tcp, udp) == 1", ErrorKind::Arguments},
        {"${tcp.prot} == 1", ErrorKind::UnknownReference},
        {"ip.proto contains 80", ErrorKind::Type},
        {"ip.ttl == abc", ErrorKind::Type},
    };
    for (const auto& c : cases) {
        const auto analysis = mAnalyzer.Analyze(c.filter);
        EXPECT_EQ(analysis.error.kind, c.kind)
            << c.filter << ": " << Halvik::Dorrant::IP::ErrorKindName(analysis.error.kind);
    }
    std::string deep(200, '(');
    EXPECT_EQ(mAnalyzer.Analyze(deep + "tcp" + std::string(200, ')')).error.kind,
              ErrorKind::TooDeep);
    EXPECT_EQ(Halvik::Dorrant::IP::ErrorKindName(ErrorKind::UnknownReference), "unknown_reference");
    EXPECT_EQ(Halvik::Dorrant::IP::ErrorKindName(static_cast<ErrorKind>(200)), "type");
}

TEST_F(FilterToolbarTest, NulIsRefusedAnywhereAndMessagesArePrintable) {
    using namespace std::string_literals;
    for (const std::string& filter : {"http.host == \"a\0b\""s, "tcp\0"s, "tcp.port == 80 \0 x"s}) {
        const auto analysis = mAnalyzer.Analyze(filter);
        EXPECT_EQ(analysis.verdict, Verdict::Invalid);
        EXPECT_EQ(analysis.error.kind, ErrorKind::BadCharacter);
        EXPECT_EQ(analysis.error.begin, filter.find('\0'));
        EXPECT_EQ(analysis.error.length, 1u);
    }
    // A fault before the NUL stays the first.
    EXPECT_EQ(mAnalyzer.Analyze("tcp.port == == \0"s).error.begin, 12u);
    // Control bytes escaped, a byte of no character escaped, a character kept.
    const auto esc = mAnalyzer.Analyze("tcp.port == 80 \x1b[31m");
    EXPECT_EQ(esc.error.message.find('\x1b'), std::string::npos) << esc.error.message;
    EXPECT_NE(esc.error.message.find("\\x1b"), std::string::npos) << esc.error.message;
    const auto bytes = mAnalyzer.Analyze("tcp.port == 1 \"\xc3\xa9\"");
    EXPECT_NE(bytes.error.message.find("\"\xc3\xa9\""), std::string::npos) << bytes.error.message;
    const auto bad = mAnalyzer.Analyze("tcp.port == 1 \"\xff\"");
    EXPECT_NE(bad.error.message.find("\\xff"), std::string::npos) << bad.error.message;
    // A long name cut, whatever its length.
    const std::string name(10 << 20, 'a');
    const auto longName = mAnalyzer.Analyze(name + " == 1");
    EXPECT_LT(longName.error.message.size(), 200u);
    EXPECT_NE(longName.error.message.find("aaa...."), std::string::npos) << longName.error.message;
    std::string words = "http.host == 1 \"";
    for (int i = 0; i < 2000; ++i) words += "ab ";
    words += "\"";
    EXPECT_LE(mAnalyzer.Analyze(words).error.message.size(), 500u);
}

// Runs work on a thread of stack bytes of stack.
void OnStack(std::size_t stack, const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
              0);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

TEST_F(FilterToolbarTest, AnyTextOnA128KiBWorkerStack) {
    std::vector<std::string> filters;
    for (const char* open :
         {"(", "len(", "{", "max(", "not (", "!(", "-{", "any (", "tcp.port == {"}) {
        for (const int depth : {96, 97, 98, 200, 5000}) {
            std::string filter;
            for (int i = 0; i < depth; ++i) filter += open;
            filter += "tcp.port";
            for (int i = 0; i < depth; ++i)
                filter += std::string_view(open).ends_with("{") ? "}" : ")";
            filters.push_back(filter);
        }
    }
    std::string chain = "tcp";
    for (int i = 0; i < 5000; ++i) chain += " and not !tcp.port == 1 + 2 * {3}";
    filters.push_back(chain);
    std::vector<Verdict> verdicts(filters.size());
    OnStack(128 << 10, [&] {
        for (std::size_t i = 0; i < filters.size(); ++i) {
            const auto analysis = mAnalyzer.Analyze(filters[i], filters[i].size() / 2);
            verdicts[i] = analysis.verdict;
        }
    });
    // The same verdicts as on the main thread.
    for (std::size_t i = 0; i < filters.size(); ++i) {
        EXPECT_EQ(verdicts[i], mAnalyzer.Analyze(filters[i]).verdict) << filters[i].substr(0, 40);
    }
}

// A native reader that ignores what AddValueDefinition answers: a value it could not store for
// want of memory leaves a short table, which is not kept.
TEST(FilterValueTables, ATableWhoseConsumerFailedIsNotKept) {
    HDIP_NEEDS_ALLOCATION_HOOK();
    memorymodel::MemoryNetworkModel model;
    memorymodel::CatalogueLoader loader(model);
    loader.Load(memorymodel::SampleCatalogue(), "sample");
    loader.Finish();
    Halvik::Dorrant::IP::TokenManager manager(&model);
    bool fail = true;
    int reads = 0;
    const FilterAnalyzer analyzer(
        TokenFinder(manager), [&](const Halvik::Dorrant::IP::TokenDefinition& definition,
                                  ::VValueTableConsumer& consumer) {
            ++reads;
            const int id = loader.IdOf(definition.Designator().value_or(""));
            if (id < 0) return false;
            if (!fail) {
                model.ReportValueTable(id, consumer);
                return true;
            }
            const AllocationFailure failure(1);  // the second value's
            model.ReportValueTable(id, consumer);
            return true;
        });
    EXPECT_THROW(analyzer.Analyze("ip.proto == TCP"), std::bad_alloc);
    fail = false;
    EXPECT_EQ(analyzer.Analyze("ip.proto == TCP").verdict, Verdict::Valid);
    EXPECT_EQ(analyzer.Analyze("ip.proto == UDP").verdict, Verdict::Valid);
    EXPECT_EQ(reads, 2);
}

}  // namespace
