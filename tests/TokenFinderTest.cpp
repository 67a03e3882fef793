#include "finder/TokenFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FailingAllocation.h"
#include "FinderBruteForce.h"
#include "GeneratedCatalogue.h"
#include "MemoryNetworkModel.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenManager.h"

namespace {

using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;
using memorymodel::DefinitionSpec;
using memorymodel::MemoryNetworkModel;
using testing_support::AllocationFailure;
using testing_support::SweepAllocationFailures;
using Definition = std::shared_ptr<TokenDefinition>;
using namespace finder_brute;

struct GeneratedModel {
    explicit GeneratedModel(std::uint64_t seed) { Generate(model, seed, 400); }
    MemoryNetworkModel model;
};

class GeneratedCatalogue : public testing::TestWithParam<std::uint64_t> {
  protected:
    GeneratedCatalogue() : mRandom(GetParam()) { mEntries = EntriesOf(mManager); }

    std::string SomeDesignator() { return *mEntries[mRandom() % mEntries.size()]->Designator(); }

    GeneratedModel mGenerated{GetParam()};
    MemoryNetworkModel& mModel = mGenerated.model;
    TokenManager mManager{&mModel};
    TokenFinder mFinder{mManager};
    std::vector<Definition> mEntries;
    std::mt19937_64 mRandom;
};

TEST_P(GeneratedCatalogue, CompletionIsTheBruteForceAnswer) {
    std::vector<std::string> prefixes = {"",         "t",    "T",    "tcp.",
                                         "tcp.port", "\xc3", "\xff", "\xff\xff\xff"};
    for (int i = 0; i < 60; ++i) {
        const std::string designator = SomeDesignator();
        for (std::size_t n = 0; n <= designator.size(); ++n)
            prefixes.push_back(designator.substr(0, n));
        std::string next = designator;  // one byte past a shared prefix
        if (!next.empty()) next.back() = static_cast<char>(next.back() + 1);
        prefixes.push_back(next);
        prefixes.push_back(designator + std::string(300, 'z'));  // longer than every key
    }
    for (const auto& prefix : prefixes) {
        for (const std::size_t limit : {0u, 1u, 5u, 100000u}) {
            const auto expected = BruteComplete(mEntries, prefix, limit);
            const auto actual = mFinder.Complete(prefix, limit);
            ASSERT_EQ(Designators(actual.matches), Designators(expected.matches))
                << prefix << " " << limit;
            ASSERT_EQ(actual.matches, expected.matches) << "the same definitions";
            ASSERT_EQ(actual.total, expected.total) << prefix;
        }
    }
}

TEST_P(GeneratedCatalogue, SearchIsTheBruteForceAnswer) {
    std::vector<std::string> texts = {
        "",         "   ",   "port",  "PORT",    "source port", "caf\xc3\xa9",
        "\xc3\xa9", "(ping", "ping)", "to-live", "x.y",         "nothing-like-it",
        "a b c",    "ZONE",  "zone"};
    for (int i = 0; i < 120; ++i) {
        const auto& entry = mEntries[mRandom() % mEntries.size()];
        const std::string source =
            mRandom() % 2 ? *entry->Designator() : entry->DisplayName().value_or("");
        if (source.empty()) continue;
        const std::size_t from = mRandom() % source.size();
        std::string word = source.substr(from, 1 + mRandom() % 5);
        for (char& c : word)
            if (mRandom() % 3 == 0 && std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
        texts.push_back(word);
        texts.push_back(word + " " + SomeDesignator().substr(0, 2));
    }
    for (const auto& text : texts) {
        const auto all = Designators(BruteSearch(mEntries, text, SIZE_MAX));
        for (const std::size_t limit : {0u, 1u, 7u, 100000u}) {
            const auto expected =
                std::vector<std::string>(all.begin(), all.begin() + std::min(limit, all.size()));
            ASSERT_EQ(Designators(mFinder.Search(text, limit)), expected)
                << "'" << text << "' " << limit;
        }
    }
}

TEST_P(GeneratedCatalogue, NearMatchesAreTheBruteForceSet) {
    std::vector<std::string> texts = {
        "", "a", "tcp.prot", "tpc.port", std::string(40, 'a'), std::string(400, 'b')};
    for (int i = 0; i < 150; ++i)
        texts.push_back(Mutated(SomeDesignator(), mRandom, mRandom() % 4));
    // Two edits on either side of the middle, or one across it: each neighbour swapped, then one
    // more edit anywhere.
    for (int i = 0; i < 12; ++i) {
        const std::string designator = SomeDesignator();
        for (std::size_t at = 0; at + 1 < designator.size(); ++at) {
            std::string swapped = designator;
            std::swap(swapped[at], swapped[at + 1]);
            texts.push_back(swapped);
            texts.push_back(Mutated(swapped, mRandom, 1));
        }
    }
    for (const auto& text : texts) {
        const auto all = Designators(BruteNear(mEntries, text, SIZE_MAX));
        for (const std::size_t limit : {0u, 1u, 3u, 100000u}) {
            const auto expected =
                std::vector<std::string>(all.begin(), all.begin() + std::min(limit, all.size()));
            ASSERT_EQ(Designators(mFinder.NearMatches(text, limit)), expected)
                << "'" << text << "' " << limit;
        }
    }
}

TEST_P(GeneratedCatalogue, FieldsOfAProtocolAreThoseItScopesInTheModelsOrder) {
    const auto protocols = mManager.Protocols();
    for (const auto& protocol : *protocols) {
        const auto expected = Designators(BruteFields(mManager, protocol));
        EXPECT_EQ(Designators(mFinder.FieldsOf(*protocol->Designator())), expected)
            << *protocol->Designator();
        const auto byDefinition = mFinder.FieldsOf(*protocol);
        EXPECT_EQ(Designators(byDefinition), expected);
        for (std::size_t i = 0; i < byDefinition.size(); ++i)
            EXPECT_EQ(byDefinition[i]->Scope(), protocol);
    }
    EXPECT_TRUE(mFinder.FieldsOf("no-such-protocol").empty());
    EXPECT_TRUE(mFinder.FieldsOf("tcp.port").empty()) << "a field is no protocol";
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedCatalogue, testing::Values(1u, 2u, 3u, 4u));

// A catalogue shaped like a real one: long protocol prefixes shared by many fields of each length.
TEST(RealisticCatalogue, NearMatchesAndCompletionAreTheBruteForceAnswers) {
    MemoryNetworkModel model;
    model.SetJournaling(false);
    memorymodel::GenerateCatalogue(model, 1200, 300);
    TokenManager manager(&model);
    const TokenFinder finder(manager);
    const auto entries = EntriesOf(manager);
    std::mt19937_64 random(5);
    for (int i = 0; i < 25; ++i) {
        const std::string designator = *entries[random() % entries.size()]->Designator();
        const std::string text = Mutated(designator, random, 1 + random() % 2);
        EXPECT_EQ(Designators(finder.NearMatches(text, 1000)),
                  Designators(BruteNear(entries, text, 1000)))
            << text;
        const std::string prefix = designator.substr(0, random() % designator.size());
        EXPECT_EQ(finder.Complete(prefix, 20).matches, BruteComplete(entries, prefix, 20).matches)
            << prefix;
    }
}

// ---- A small catalogue for the cases that matter --------------------------------------------

class FinderSample : public testing::Test {
  protected:
    FinderSample() {
        const int tcp = mModel.AddProtocol("tcp", "Transmission Control Protocol");
        const int udp = mModel.AddProtocol("udp", "User Datagram Protocol");
        mModel.AddProtocol("x.y", "Protocol x.y");
        mModel.AddField(tcp, "srcport", "Source Port");
        mModel.AddField(udp, "srcport", "Source Port");
        mModel.AddField(tcp, "port", "Source or Destination Port");
        mModel.Add(KOSM::kProtocolFieldType, DefinitionSpec{"x.y", "Field x.y"});
    }

    MemoryNetworkModel mModel;
};

TEST_F(FinderSample, AbsentTextFindsNothingAndLimitZeroAnswersNothingButTheCount) {
    TokenManager manager(&mModel);
    TokenFinder finder(manager);
    const char* null = nullptr;
    EXPECT_EQ(finder.Complete(std::nullopt, 10).total, 0u);
    EXPECT_EQ(finder.Complete(null, 10).total, 0u);
    EXPECT_TRUE(finder.Search(null, 10).empty());
    EXPECT_TRUE(finder.NearMatches(null, 10).empty());
    EXPECT_TRUE(finder.FieldsOf(null).empty());
    const auto none = finder.Complete("tcp.", 0);
    EXPECT_TRUE(none.matches.empty());
    EXPECT_EQ(none.total, 2u);
    EXPECT_TRUE(finder.Search("port", 0).empty());
    EXPECT_TRUE(finder.NearMatches("tcp.port", 0).empty());
    EXPECT_EQ(finder.Complete("", 100).total, 6u) << "x.y once";
}

TEST_F(FinderSample, ADesignatorThatIsBothProtocolAndFieldIsListedOnceAsTheField) {
    TokenManager manager(&mModel);
    TokenFinder finder(manager);
    const auto both = finder.Complete("x.y", 10);
    ASSERT_EQ(both.total, 1u);
    EXPECT_EQ(both.matches[0], manager.FindTokenDefinition("x.y"));
    EXPECT_EQ(both.matches[0]->DisplayName(), "Field x.y");
    EXPECT_EQ(finder.NearMatches("x.y", 10).size(), 1u);
    const auto protocol = manager.FindProtocolDefinition("x.y");
    EXPECT_TRUE(finder.FieldsOf(*protocol).empty());
}

TEST_F(FinderSample, FieldsOfADefinitionNotItsOwnGoesByTheDesignator) {
    TokenManager manager(&mModel);
    TokenFinder finder(manager);
    const auto own = Designators(finder.FieldsOf("tcp"));
    ASSERT_FALSE(own.empty());
    TokenManager other(&mModel);
    const auto otherTcp = other.FindProtocolDefinition("tcp");
    EXPECT_EQ(Designators(finder.FieldsOf(*otherTcp)), own) << "another manager's tcp";
    const TokenDefinition copy = *otherTcp;
    EXPECT_EQ(Designators(finder.FieldsOf(copy)), own) << "a copy of tcp";
    EXPECT_TRUE(finder.FieldsOf(*other.FindTokenDefinition("tcp.port")).empty())
        << "a field whose designator no protocol has";
}

TEST_F(FinderSample, SearchRanksExactWordsFirstThenShorterDesignators) {
    TokenManager manager(&mModel);
    TokenFinder finder(manager);
    EXPECT_EQ(Designators(finder.Search("udp", 10)),
              (std::vector<std::string>{"udp", "udp.srcport"}));
    EXPECT_EQ(Designators(finder.Search("PORT", 10)),
              (std::vector<std::string>{"tcp.port", "tcp.srcport", "udp.srcport"}));
    EXPECT_EQ(Designators(finder.Search("source port", 10)),
              (std::vector<std::string>{"tcp.srcport", "udp.srcport", "tcp.port"}))
        << "the display name's words are the words";
    EXPECT_EQ(Designators(finder.Search("\tsource\n\r\f\vport ", 10)),
              (std::vector<std::string>{"tcp.srcport", "udp.srcport", "tcp.port"}))
        << "any ASCII white space parts words";
    EXPECT_EQ(Designators(finder.Search("srcport tcp", 10)),
              (std::vector<std::string>{"tcp.srcport"}));
    EXPECT_EQ(Designators(finder.Search("ort", 10)),
              (std::vector<std::string>{"tcp.port", "tcp.srcport", "udp.srcport"}));
}

// The searches people make on a real catalogue, in a few of its names: the common field first,
// where designator order (and display-name order) buried it.
TEST(FinderSearch, AnExactWordInTheLastComponentThenShorterDesignatorsFirst) {
    MemoryNetworkModel model;
    const int tcp = model.AddProtocol("tcp", "Transmission Control Protocol");
    const int ip = model.AddProtocol("ip", "Internet Protocol Version 4");
    const int a = model.AddProtocol("abis", "Abis");
    model.AddField(a, "syncword", "Sync word (SYN)");
    model.AddField(a, "synonym.source_ports", "Source ports");
    model.AddField(a, "analysis.retransmissions", "Retransmission count");
    model.AddField(a, "ttl_ext.value", "Extended TTL");
    model.AddField(tcp, "flags.syn", "Syn");
    model.AddField(tcp, "srcport", "Source Port");
    model.AddField(tcp, "analysis.retransmission", "This frame is a (suspected) retransmission");
    model.AddField(tcp, "options.ttl_hint.retransmission_x", "Hint");
    model.AddField(ip, "ttl", "Time to Live");
    model.AddField(ip, "ttl.lncb", "Time to live: no check");
    TokenManager manager(&model);
    TokenFinder finder(manager);
    for (const auto& [words, first] : std::vector<std::pair<std::string, std::string>>{
             {"syn", "tcp.flags.syn"},
             {"source port", "tcp.srcport"},
             {"retransmission", "tcp.analysis.retransmission"},
             {"ttl", "ip.ttl"},
             {"TIME to live", "ip.ttl"},
             {"ip.ttl", "ip.ttl"}})
        EXPECT_EQ(*finder.Search(words, 1).at(0)->Designator(), first) << words;
    EXPECT_EQ(Designators(finder.Search("ttl", 10)),
              (std::vector<std::string>{"ip.ttl", "abis.ttl_ext.value", "ip.ttl.lncb",
                                        "tcp.options.ttl_hint.retransmission_x"}))
        << "the last component, then a whole word of the display name, then the rest, shorter "
           "first";
    EXPECT_EQ(Designators(finder.Search("ttl", 10, TokenFinder::Kind::Any, "ip")),
              (std::vector<std::string>{"ip.ttl", "ip.ttl.lncb"}));
}

// The whole words a search ranks first, where they are easy to get wrong: letters in either case,
// non-ASCII bytes, '-' and '_' between words, a word repeated, one-letter words and designators,
// a word that is the whole designator, and protocols among the matches of a field search.
TEST(FinderSearch, WholeWordEdgeCasesAreTheBruteForceAnswer) {
    MemoryNetworkModel model;
    const int x = model.AddProtocol("x", "Ab cd");
    model.AddProtocol("ab", "Alpha beta");
    model.AddProtocol("abc", "ab");
    const std::pair<const char*, const char*> fields[] = {{"ab", "Ab"},
                                                          {"ab_ab", "Ab ab"},
                                                          {"ab-cd", "Something"},
                                                          {"cd.ab", "Cd"},
                                                          {"abc", "ab"},
                                                          {"port", "Ab port"},
                                                          {"caf\xc3\xa9", "Caf\xc3\xa9"},
                                                          {"y\xc3\xa9", "\xc3\xa9 ab"},
                                                          {"a", "A b"},
                                                          {"AB2", "ab AB"},
                                                          {"Ab", "Port-AB cd"},
                                                          {"cd_ab.zz", "cd AB"},
                                                          {"abab", "ab"},
                                                          {"n", ""},
                                                          {"ab.cd", "ab, cd!"}};
    for (const auto& [designator, name] : fields) model.AddField(x, designator, name);
    TokenManager manager(&model);
    TokenFinder finder(manager);
    const std::string texts[] = {
        "ab",          "AB", "ab ab", "ab cd",       "CD aB",       "ab_ab",
        "ab-cd",       "a",  "a b",   "caf\xc3\xa9", "CAF\xc3\xa9", "\xc3\xa9",
        "\xc3\xa9 AB", "x",  "x ab",  "x cd",        "abc ab",      "port",
        "port ab",     "zz", "ab zz", "ab x.ab",     "n",           "cd ab port"};
    for (const Kind kind : {Kind::Any, Kind::Protocol, Kind::Field}) {
        const auto entries = EntriesOf(manager, kind);
        for (const auto& text : texts) {
            const auto all = Designators(BruteSearch(entries, text, SIZE_MAX));
            for (const std::size_t limit : {1u, 2u, 3u, 100u}) {
                const auto expected = std::vector<std::string>(
                    all.begin(), all.begin() + std::min(limit, all.size()));
                ASSERT_EQ(Designators(finder.Search(text, limit, kind)), expected)
                    << "'" << text << "' kind " << int(kind) << " limit " << limit;
            }
        }
    }
    EXPECT_EQ(Designators(finder.Search("ab", 4)),
              (std::vector<std::string>{"ab", "x.Ab", "x.ab", "x.ab_ab"}))
        << "the designator, then last components of the word alone, shorter first, then byte order";
}

// A finder is made from a manager that is only read, before that manager's first use.
TEST_F(FinderSample, AFinderIsMadeFromAConstManagerBeforeItsFirstUse) {
    const Halvik::Dorrant::IP::TokenManager manager(&mModel);
    const TokenFinder finder(manager);
    EXPECT_EQ(Designators(finder.FieldsOf("tcp")),
              (std::vector<std::string>{"tcp.srcport", "tcp.port"}));
    EXPECT_EQ(mModel.IteratorsCreated(), 2u) << "each cache walked once";
}

TEST_F(FinderSample, TheFinderOutlivesTheManagerAndBuildsOnFirstUse) {
    HDIP_NEEDS_ALLOCATION_HOOK();
    std::optional<Halvik::Dorrant::IP::TokenManager> manager(std::in_place, &mModel);
    std::optional<TokenFinder> finder;
    manager->Definitions();
    {
        AllocationFailure counting(SIZE_MAX);
        finder.emplace(*manager);
        EXPECT_LE(counting.Count(), 3u) << "the shared state and the two listings, no index";
    }
    manager.reset();
    mModel.ClearJournal();
    {
        AllocationFailure counting(SIZE_MAX);
        EXPECT_EQ(Designators(finder->FieldsOf("tcp")),
                  (std::vector<std::string>{"tcp.srcport", "tcp.port"}));
        EXPECT_GT(counting.Count(), 10u) << "the index is built now";
    }
    EXPECT_EQ(Designators(finder->NearMatches("tcp.prot", 5)),
              (std::vector<std::string>{"tcp.port@1"}));
    EXPECT_TRUE(mModel.Journal().empty()) << "no native call after construction";
    const TokenFinder copy = *finder;
    finder.reset();
    EXPECT_EQ(copy.Complete("udp", 5).total, 2u);
}

TEST_F(FinderSample, AFailedBuildLeavesTheIndexUnbuiltAndTheNextQueryBuildsIt) {
    HDIP_NEEDS_ALLOCATION_HOOK();
    TokenManager manager(&mModel);
    manager.Definitions();
    std::optional<TokenFinder> finder;
    const std::size_t runs = SweepAllocationFailures(
        [&] {
            finder.emplace(manager);
            finder->Complete("tcp", 10);
        },
        [&] {
            if (!finder) finder.emplace(manager);  // the construction itself ran out
            EXPECT_EQ(finder->Complete("tcp", 10).total, 3u);
            EXPECT_EQ(finder->FieldsOf("udp").size(), 1u);
            EXPECT_EQ(finder->NearMatches("udp.srcprot", 3).size(), 1u);
        });
    EXPECT_GT(runs, 10u);
}

TEST(TokenFinderThreads, ConcurrentFirstQueriesBuildOnceAndAgree) {
    MemoryNetworkModel model;
    Generate(model, 7, 3000);
    TokenManager manager(&model);
    TokenFinder finder(manager);
    std::vector<std::vector<std::string>> answers(8);
    std::vector<const TokenDefinition*> firstFields(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < answers.size(); ++t) {
        threads.emplace_back([&, t] {
            answers[t] = Designators(finder.Complete("a", 50).matches);
            firstFields[t] = &**finder.FieldsOf("tcp").begin();
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 1; t < answers.size(); ++t) {
        EXPECT_EQ(answers[t], answers[0]);
        EXPECT_EQ(firstFields[t], firstFields[0]);
    }
}

// Catalogues of one to five protocols without display names, one field each, and an unnamed
// field: every protocol finds its field, and a designator that is none, or a definition without
// one, finds nothing, whatever share of the protocol table is taken.
TEST(TokenFinderFew, EveryProtocolFindsItsFieldAndNoOtherTextOrDefinitionFindsAny) {
    for (int count = 1; count <= 5; ++count) {
        SCOPED_TRACE(count);
        MemoryNetworkModel model;
        for (int p = 0; p < count; ++p) {
            const std::string designator = "p" + std::to_string(p);
            const int id = model.Add(KOSM::kProtocolType, DefinitionSpec{designator, std::nullopt});
            model.Add(KOSM::kProtocolFieldType, DefinitionSpec{"f", std::nullopt, 0, 0, id});
        }
        model.Add(KOSM::kProtocolFieldType, DefinitionSpec{std::nullopt, std::nullopt});
        TokenManager manager(&model);
        TokenFinder finder(manager);
        for (int p = 0; p < count; ++p) {
            const std::string designator = "p" + std::to_string(p);
            EXPECT_EQ(Designators(finder.Search(designator, 100)),
                      (std::vector<std::string>{designator, designator + ".f"}));
            const auto fields = finder.FieldsOf(designator);
            ASSERT_EQ(fields.size(), 1u);
            EXPECT_EQ(*fields.begin(), manager.FindTokenDefinition(designator + ".f"));
            EXPECT_TRUE(finder.FieldsOf(**fields.begin()).empty()) << "a field scopes none";
        }
        for (const char* none : {"", "p", "q0", "p0.f", "f"}) {
            std::size_t walked = 0;
            for (const auto& field : finder.FieldsOf(none)) walked += field != nullptr;
            EXPECT_EQ(walked, 0u) << none;
        }
        for (const auto& unnamed :
             Halvik::Dorrant::IP::TokenDefinitionEnumerable(&model, KOSM::kProtocolFieldType)) {
            if (!unnamed->Designator()) {
                EXPECT_TRUE(finder.FieldsOf(*unnamed).empty());
            }
        }
    }
}

TEST(TokenFinderEmpty, AManagerWithoutAModelGivesAFinderThatFindsNothing) {
    TokenManager manager(nullptr);
    TokenFinder finder(manager);
    EXPECT_EQ(finder.Complete("", 10).total, 0u);
    EXPECT_TRUE(finder.Search("", 10).empty());
    EXPECT_TRUE(finder.NearMatches("", 10).empty());
    EXPECT_TRUE(finder.FieldsOf("tcp").empty());
}

}  // namespace
