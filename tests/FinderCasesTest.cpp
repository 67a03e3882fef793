// Cases the generated catalogues seldom reach: near matches under one long shared prefix and among
// many siblings, protocols that share a designator, the literals a filter's words are told as, a
// string with more than one bad escape, and the lookups that miss through each overload.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "FilterFixture.h"
#include "FinderBruteForce.h"
#include "Fixture.h"
#include "catalogue/DesignatorMap.h"
#include "contracts/host/ITokenManager.h"
#include "finder/detail/NearKeys.h"

namespace {

using namespace finder_brute;
using Halvik::Dorrant::IP::ITokenManager;
using testing_support::FilterAnalyzer;
using testing_support::FilterCatalogue;
using TokenKind = FilterAnalyzer::TokenKind;
using ErrorKind = FilterAnalyzer::ErrorKind;

// ---- Near matches ---------------------------------------------------------------------------

// Every designator under one protocol, so that the trees' roots are long runs of one text; more
// siblings under "proto." than are scanned one by one, some with tails past the widest text the
// bit table holds.
void SharedPrefixCatalogue(MemoryNetworkModel& model) {
    const int proto = model.AddProtocol("proto", "Prototype");
    const std::string tail(70, 'k');
    for (char c = 'a'; c <= 'z'; ++c) {
        model.AddField(proto, std::string(1, c), "Short");
        model.AddField(proto, std::string(1, c) + "x" + tail, "Long");
    }
    for (char c = '0'; c <= '9'; ++c) model.AddField(proto, std::string(1, c) + "n", "Digit");
    model.SetJournaling(false);
}

// Designators of every length around the short texts' limit, many of them ending alike, so that
// the backward trie's top is wide and its jumps land on shared tails.
TEST(FinderNearCases, AroundTheShortAndJumpLimitsTheyAreTheBruteForceSet) {
    MemoryNetworkModel model;
    const char* const tails[] = {"len",       "type", "flags.syn", "ab",    "abcdefgh",
                                 "a.b.c.d.e", "x_y",  "length",    "flags", "code.type"};
    for (const char* name : {"p", "ip", "tcp", "icmp", "proto", "udplite", "extra_long_proto"}) {
        const int protocol = model.AddProtocol(name, name);
        for (const char* tail : tails) model.AddField(protocol, tail, "Field");
    }
    model.SetJournaling(false);
    TokenManager manager(&model);
    const TokenFinder finder(manager);
    const std::vector<Definition> entries = EntriesOf(manager);
    std::mt19937_64 random(11);
    std::vector<std::string> texts;
    for (const auto& entry : entries) {
        const std::string& designator = *entry->Designator();
        texts.push_back(designator);
        for (int edits = 1; edits <= 3; ++edits)
            texts.push_back(Mutated(designator, random, edits));
    }
    const std::string long_name = "extra_long_proto.code.type";
    for (std::size_t length = 0; length <= long_name.size(); ++length) {
        texts.push_back(long_name.substr(0, length));
        texts.push_back(long_name.substr(long_name.size() - length));
    }
    for (const auto& text : texts)
        for (const std::size_t limit : {std::size_t{3}, std::size_t{1000}})
            ASSERT_EQ(Designators(finder.NearMatches(text, limit)),
                      Designators(BruteNear(entries, text, limit)))
                << "'" << text << "' " << limit;
}

// A text less one or two bytes is hashed alike however it is reached.
TEST(FinderNearCases, KeysOfATextLessSomeBytesAreThoseOfTheShorterText) {
    using Halvik::Dorrant::IP::internal::ForEachNearKey;
    using Halvik::Dorrant::IP::internal::NearKey;
    for (const std::string& text : {std::string(), std::string("a"), std::string("ab"),
                                    std::string("tcp.flags.syn"), std::string(70, 'q') + "rs"}) {
        std::vector<std::uint64_t> expected{NearKey(text)};
        for (std::size_t i = 0; i < text.size(); ++i) {
            expected.push_back(NearKey(text, i));
            std::string less = text;
            less.erase(i, 1);
            EXPECT_EQ(NearKey(text, i), NearKey(less));
            for (std::size_t j = i + 1; j < text.size(); ++j)
                expected.push_back(NearKey(text, i, j));
        }
        std::vector<std::uint64_t> keys;
        ForEachNearKey(text, 2, [&](std::uint64_t key) { keys.push_back(key); });
        EXPECT_EQ(keys, expected) << text;
    }
}

TEST(FinderNearCases, UnderOneSharedPrefixTheyAreTheBruteForceSet) {
    MemoryNetworkModel model;
    SharedPrefixCatalogue(model);
    TokenManager manager(&model);
    const TokenFinder finder(manager);
    const std::vector<Definition> entries = EntriesOf(manager);
    std::mt19937_64 random(7);
    std::vector<std::string> texts = {"",       "p",       "pr",      "prx",
                                      "proto",  "prxxo.q", "pxoto.m", "proto.",
                                      "protoq", "xroto.z", "prot.b",  "prtoo.5n"};
    for (int i = 0; i < 120; ++i) {
        const std::string& designator = *entries[random() % entries.size()]->Designator();
        texts.push_back(Mutated(designator, random, 1 + random() % 3));
    }
    for (const auto& text : texts)
        EXPECT_EQ(Designators(finder.NearMatches(text, 100)),
                  Designators(BruteNear(entries, text, 100)))
            << text;
}

// Designators that differ only by trailing NUL bytes sort shortest first, in plain and in folded
// order, and each is found as itself.
TEST(FinderNulBytes, TrailingNulsSortAfterTheShorterDesignator) {
    using namespace std::string_literals;
    MemoryNetworkModel model;
    const int protocol = model.AddProtocol("n", "Nul");
    for (const std::string& own : {"ab\0\0"s, "AB\0"s, "ab"s, "ab\0"s, "Ab"s})
        model.AddField(protocol, own, "Field");
    model.SetJournaling(false);
    TokenManager manager(&model);
    const TokenFinder finder(manager);
    const std::vector<Definition> entries = EntriesOf(manager);
    for (const std::string& prefix : {"n.ab"s, "n.ab\0"s, "n.A"s, "n."s}) {
        const auto completion = finder.Complete(prefix, 10);
        const auto brute = BruteComplete(entries, prefix, 10);
        EXPECT_EQ(Designators(completion.matches), Designators(brute.matches));
        EXPECT_EQ(completion.total, brute.total);
        const auto folded =
            finder.Complete(prefix, 10, TokenFinder::Kind::Any, TokenFinder::Case::Folded);
        const auto bruteFolded = BruteFoldedComplete(entries, prefix, 10);
        EXPECT_EQ(Designators(folded.matches), Designators(bruteFolded.matches));
        EXPECT_EQ(folded.total, bruteFolded.total);
    }
    for (const auto& entry : entries) EXPECT_EQ(finder.Find(*entry->Designator()), entry);
}

// ---- Protocols that share a designator --------------------------------------------------------

// The first protocol the listing gives for a designator is the one the finder names, and every
// field under that designator is its field.
TEST(FinderDuplicateProtocols, TheFirstOfTheListingIsTheProtocol) {
    MemoryNetworkModel model;
    const int first = model.AddProtocol("dup", "First");
    const int second = model.AddProtocol("dup", "Second");
    model.AddField(first, "one", "Field one");
    model.AddField(second, "two", "Field two");
    model.AddField(first, "three", "Field three");
    model.SetJournaling(false);
    TokenManager manager(&model);
    const TokenFinder finder(manager);

    const auto protocol = finder.Find("dup", TokenFinder::Kind::Protocol);
    ASSERT_TRUE(protocol);
    EXPECT_EQ(protocol, BruteProtocol(manager, "dup"));
    EXPECT_EQ(protocol->DisplayName(), "First");
    EXPECT_EQ(Designators(finder.FieldsOf("dup")), Designators(BruteFields(manager, protocol)));
    EXPECT_EQ(Designators(finder.FieldsOf("dup")),
              (std::vector<std::string>{"dup.one", "dup.two", "dup.three"}));
    // Shortest first among equals.
    EXPECT_EQ(Designators(finder.Search("field", 10, TokenFinder::Kind::Any, "dup")),
              (std::vector<std::string>{"dup.one", "dup.two", "dup.three"}));
    EXPECT_EQ(Designators(finder.Search("field", 10, TokenFinder::Kind::Field)),
              (std::vector<std::string>{"dup.one", "dup.two", "dup.three"}));
}

// An absent text finds nothing, whatever the kind.
TEST(FinderAbsentText, FindsNothing) {
    MemoryNetworkModel model;
    testing_support::AddSmallCatalogue(model);
    TokenManager manager(&model);
    const TokenFinder finder(manager);
    EXPECT_TRUE(finder.Search(std::nullopt, 5, TokenFinder::Kind::Field).empty());
    EXPECT_TRUE(finder.Search(std::nullopt, 5, TokenFinder::Kind::Any, "tcp").empty());
    EXPECT_TRUE(finder.NearMatches(std::nullopt, 5).empty());
}

// ---- Lookups that miss ------------------------------------------------------------------------

// Each overload of the manager answers a miss, and an absent designator, with null; the host's
// interface too, for a name its filter turns away.
TEST(ManagerMisses, EveryOverloadAnswersNull) {
    MemoryNetworkModel model;
    testing_support::AddSmallCatalogue(model);
    TokenManager manager(&model);
    const char* const absent = nullptr;
    const std::string missing = "tcp.nope";
    EXPECT_FALSE(manager.FindDefinition("tcp.nope"));
    EXPECT_FALSE(manager.FindDefinition(absent));
    EXPECT_FALSE(manager.FindDefinition(missing));
    EXPECT_FALSE(manager.FindDefinition(std::string_view(missing)));
    EXPECT_FALSE(manager.FindTokenDefinition(absent));
    EXPECT_FALSE(manager.FindProtocolDefinition(absent));
    EXPECT_FALSE(manager.FindProtocolDefinition(std::string("udp")));
    ITokenManager& host = manager;
    EXPECT_FALSE(host.FindDefinition(std::optional<std::string_view>("tcp.nope")));
    EXPECT_FALSE(host.FindDefinition(std::optional<std::string_view>("zz")));
    EXPECT_FALSE(host.FindDefinition(std::optional<std::string_view>()));
    EXPECT_TRUE(host.FindDefinition(std::optional<std::string_view>("tcp.port")));
    EXPECT_TRUE(manager.FindDefinition(std::string("tcp.port")));
    EXPECT_TRUE(manager.FindProtocolDefinition("tcp"));
    testing_support::ExpectEveryIteratorBack(model);
}

// A map finds each key of every length, through its own hash and through Hash given by the
// caller, and turns away a miss of every length.
TEST(DesignatorMapLengths, EveryLengthIsFoundAndMissed) {
    MemoryNetworkModel model;
    for (std::size_t n = 0; n <= 40; ++n)
        model.Add(KOSM::kProtocolFieldType,
                  DefinitionSpec{std::string(n, 'k'), "Length " + std::to_string(n)});
    model.SetJournaling(false);
    TokenManager manager(&model);
    Halvik::Dorrant::IP::DesignatorMap map;
    for (const auto& definition : *manager.Definitions()) ASSERT_TRUE(map.Insert(definition));
    map.Complete();
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string key(n, 'k');
        const auto* found = map.Find(key);
        ASSERT_TRUE(found) << n;
        EXPECT_EQ((*found)->Designator(), key);
        EXPECT_EQ(map.Find(key, Halvik::Dorrant::IP::DesignatorMap::Hash(key)), found);
        const std::string miss(n + 1, 'm');
        EXPECT_FALSE(map.Find(miss)) << n;
        EXPECT_FALSE(map.Find(miss, Halvik::Dorrant::IP::DesignatorMap::Hash(miss))) << n;
    }
}

// ---- The kinds of a filter's literals ---------------------------------------------------------

struct LiteralCase {
    const char* filter;
    std::size_t token;  // which token
    TokenKind kind;
};
// A case's name in gtest's output (without it gtest prints the bytes, padding included).
void PrintTo(const LiteralCase& c, std::ostream* out) {
    *out << c.filter;
}

class FilterLiteralKinds : public testing::TestWithParam<LiteralCase> {
  protected:
    static FilterCatalogue& Catalogue() {
        static FilterCatalogue catalogue;
        return catalogue;
    }
};

TEST_P(FilterLiteralKinds, AreTold) {
    const auto& [filter, token, kind] = GetParam();
    const auto analysis = Catalogue().Analyzer().Analyze(filter);
    ASSERT_LT(token, analysis.tokens.size()) << filter;
    EXPECT_EQ(static_cast<int>(analysis.tokens[token].kind), static_cast<int>(kind)) << filter;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterLiteralKinds,
    testing::Values(LiteralCase{"frame.len > 1.5E3", 2, TokenKind::Number},
                    LiteralCase{"frame.len > 2e-3", 2, TokenKind::Number},
                    LiteralCase{"ip.src == 10.0.0.0/8", 2, TokenKind::Address},
                    LiteralCase{"ipv6.src == fe80::/64", 2, TokenKind::Address},
                    LiteralCase{"ipv6.src == ::1.2.3.4:5", 2, TokenKind::Unknown},
                    LiteralCase{"ipv6.src == ::ffff:1.2.3.4", 2, TokenKind::Address}));

// A word that is no number for want of an exponent's digits, and one whose colons cut nothing
// that stands on its own.
TEST(FilterLiteralWords, WithoutExponentDigitsOrLeadingColon) {
    FilterCatalogue catalogue;
    const auto analyzer = catalogue.Analyzer();
    for (const char* filter : {"frame.len > 1e", "frame.len > 1E", "frame.len > .e5"}) {
        const auto analysis = analyzer.Analyze(filter);
        ASSERT_EQ(analysis.tokens.size(), 3u) << filter;
        EXPECT_NE(static_cast<int>(analysis.tokens[2].kind), static_cast<int>(TokenKind::Number))
            << filter;
    }
    const auto colon = analyzer.Analyze("frame.len == :zz:q");
    EXPECT_NE(colon.verdict, FilterAnalyzer::Verdict::Valid);
}

// A range's ".." that opens a word, and words whose colons leave a piece the compiler stops at;
// the verdicts are the analyser's compiler's for the same filters.
TEST(FilterColonsAndRanges, AsTheCompilerTellsThem) {
    FilterCatalogue catalogue;
    const auto analyzer = catalogue.Analyzer();
    EXPECT_EQ(analyzer.Analyze("tcp.port in {80 ..90}").verdict, FilterAnalyzer::Verdict::Valid);
    struct Case {
        const char* filter;
        const char* message;
    };
    for (const Case& c :
         {Case{"ip.src == ::zz", "\"zz\" was unexpected in this context."},
          Case{"ip.src == ::zz:q", "\"zz\" was unexpected in this context."},
          Case{"ipv6.src == a:b::zz", "\"zz\" was unexpected in this context."},
          Case{"eth.addr == a::zz", "\"zz\" was unexpected in this context."},
          Case{"eth.addr == ab:cd::zz", "\"zz\" was unexpected in this context."},
          Case{"ip.src == ff:f or tcp", "\":f\" was unexpected in this context."}}) {
        const auto analysis = analyzer.Analyze(c.filter);
        EXPECT_EQ(analysis.verdict, FilterAnalyzer::Verdict::Invalid) << c.filter;
        EXPECT_EQ(analysis.error.message, c.message) << c.filter;
    }
    // No address ends at this "::": its first group has five digits.
    EXPECT_EQ(analyzer.Analyze("eth.addr == abcde::zz").verdict, FilterAnalyzer::Verdict::Invalid);
}

// ---- Strings with more than one bad escape ----------------------------------------------------

// The error names the first bad escape, whichever kind comes after it.
TEST(FilterBadEscapes, TheFirstIsNamed) {
    FilterCatalogue catalogue;
    const auto analyzer = catalogue.Analyzer();
    struct Case {
        const char* filter;
        std::size_t begin;
        std::size_t length;
    };
    for (const Case& c :
         {Case{R"(http.host == "\q\400")", 14, 2}, Case{R"(http.host == "\400\q")", 14, 4},
          Case{R"(http.host == "\q\w")", 14, 2}}) {
        const auto analysis = analyzer.Analyze(c.filter);
        EXPECT_EQ(analysis.verdict, FilterAnalyzer::Verdict::Invalid) << c.filter;
        EXPECT_EQ(static_cast<int>(analysis.error.kind), static_cast<int>(ErrorKind::BadLiteral))
            << c.filter;
        EXPECT_EQ(analysis.error.begin, c.begin) << c.filter;
        EXPECT_EQ(analysis.error.length, c.length) << c.filter;
    }
}

}  // namespace
