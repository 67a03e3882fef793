// The finder's queries for a filter editor: completion by kind and in either case, components
// below a prefix, search by kind and within a protocol, Find, building the index ahead, and the
// finder as a value (moved from, copied over, assigned to itself).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FinderBruteForce.h"
#include "GeneratedCatalogue.h"
#include "MemoryNetworkModel.h"
#include "catalogue/TokenManager.h"
#include "finder/TokenFinder.h"

namespace {

using namespace finder_brute;
using Case = TokenFinder::Case;

constexpr Kind kKinds[] = {Kind::Any, Kind::Protocol, Kind::Field};

class GeneratedQueries : public testing::TestWithParam<std::uint64_t> {
  protected:
    GeneratedQueries() : mRandom(GetParam()) {
        for (const Kind kind : kKinds) mEntries.push_back(EntriesOf(mManager, kind));
    }

    const std::vector<Definition>& Entries(Kind kind) {
        return mEntries[static_cast<std::size_t>(kind)];
    }

    // Prefixes of designators (some with letters in the other case), bytes past them, strangers.
    std::vector<std::string> Prefixes() {
        std::vector<std::string> out = {"",
                                        "t",
                                        "T",
                                        "tcp",
                                        "tcp.",
                                        "TCP.",
                                        "-",
                                        ".",
                                        "\xc3",
                                        "\xff",
                                        "x.y",
                                        "x.y.",
                                        "longer_common_prefix_"};
        const auto& all = Entries(Kind::Any);
        for (int i = 0; i < 16; ++i) {
            std::string designator = *all[mRandom() % all.size()]->Designator();
            for (std::size_t n = 0; n <= designator.size(); ++n) {
                std::string prefix = designator.substr(0, n);
                if (mRandom() % 3 == 0)
                    for (char& c : prefix)
                        if (std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
                out.push_back(prefix);
            }
            if (!designator.empty()) designator.back() = static_cast<char>(designator.back() + 1);
            out.push_back(designator);
        }
        return out;
    }

    struct Model {
        explicit Model(std::uint64_t seed) { Generate(model, seed, 400); }
        MemoryNetworkModel model;
    } mGenerated{GetParam()};
    TokenManager mManager{&mGenerated.model};
    TokenFinder mFinder{mManager};
    std::vector<std::vector<Definition>> mEntries;
    std::mt19937_64 mRandom;
};

TEST_P(GeneratedQueries, CompletionByKindInEitherCaseIsTheBruteForceAnswer) {
    for (const auto& prefix : Prefixes()) {
        for (const Kind kind : kKinds) {
            const auto exact = BruteComplete(Entries(kind), prefix, SIZE_MAX);
            const auto folded = BruteFoldedComplete(Entries(kind), prefix, SIZE_MAX);
            for (const std::size_t limit : {0u, 1u, 5u, 100000u}) {
                const auto first = [limit](const TokenFinder::Completion& all) {
                    return std::vector<Definition>(
                        all.matches.begin(),
                        all.matches.begin() +
                            static_cast<std::ptrdiff_t>(std::min(limit, all.matches.size())));
                };
                const auto actual = mFinder.Complete(prefix, limit, kind);
                ASSERT_EQ(Designators(actual.matches), Designators(first(exact)))
                    << "'" << prefix << "' kind " << int(kind) << " limit " << limit;
                ASSERT_EQ(actual.matches, first(exact)) << "the same definitions";
                ASSERT_EQ(actual.total, exact.total) << prefix;
                const auto actualFolded = mFinder.Complete(prefix, limit, kind, Case::Folded);
                ASSERT_EQ(Designators(actualFolded.matches), Designators(first(folded)))
                    << "folded '" << prefix << "' kind " << int(kind) << " limit " << limit;
                ASSERT_EQ(actualFolded.matches, first(folded));
                ASSERT_EQ(actualFolded.total, folded.total) << "folded " << prefix;
            }
        }
    }
}

TEST_P(GeneratedQueries, ComponentsAreTheBruteForceAnswer) {
    for (const auto& prefix : Prefixes()) {
        for (const Kind kind : kKinds) {
            const auto all = BruteComponents(Entries(kind), prefix, SIZE_MAX);
            for (const std::size_t limit : {0u, 1u, 4u, 100000u}) {
                const auto actual = mFinder.CompleteComponents(prefix, limit, kind);
                auto expected = all;
                if (expected.components.size() > limit) expected.components.resize(limit);
                ASSERT_EQ(Texts(actual), Texts(expected))
                    << "'" << prefix << "' kind " << int(kind) << " limit " << limit;
                ASSERT_EQ(actual.total, expected.total) << "'" << prefix << "'";
            }
        }
    }
}

TEST_P(GeneratedQueries, SearchByKindAndWithinAProtocolIsTheBruteForceAnswer) {
    std::vector<std::string> texts = {"",    "port",           "PORT source",    "a", "b a", "-",
                                      "x.y", "zone zone ZONE", "nothing-like-it"};
    const auto& all = Entries(Kind::Any);
    for (int i = 0; i < 16; ++i) {
        const auto& entry = all[mRandom() % all.size()];
        const std::string source =
            mRandom() % 2 ? *entry->Designator() : entry->DisplayName().value_or("");
        if (source.empty()) continue;
        const std::string word = source.substr(mRandom() % source.size(), 1 + mRandom() % 4);
        texts.push_back(word);
        texts.push_back(word + " " + word);
    }
    std::set<std::string> withins = {"tcp", "TCP", "x.y", "no-such-protocol", ""};
    for (const auto& protocol : *mManager.Protocols()) withins.insert(*protocol->Designator());
    std::map<std::pair<Kind, std::string>, std::vector<Definition>> inside;
    for (const Kind kind : kKinds)
        for (const auto& within : withins)
            inside[{kind, within}] = BruteWithin(mManager, kind, within);
    for (const auto& text : texts) {
        for (const Kind kind : kKinds) {
            const auto all = Designators(BruteSearch(Entries(kind), text, SIZE_MAX));
            for (const std::size_t limit : {0u, 3u, 100000u}) {
                const auto expected = std::vector<std::string>(
                    all.begin(),
                    all.begin() + static_cast<std::ptrdiff_t>(std::min(limit, all.size())));
                ASSERT_EQ(Designators(mFinder.Search(text, limit, kind)), expected)
                    << "'" << text << "' kind " << int(kind) << " limit " << limit;
            }
            for (const auto& within : withins) {
                ASSERT_EQ(Designators(mFinder.Search(text, 100000, kind, within)),
                          Designators(BruteSearch(inside[{kind, within}], text, 100000)))
                    << "'" << text << "' kind " << int(kind) << " within '" << within << "'";
            }
        }
    }
}

TEST_P(GeneratedQueries, FindIsTheEntryOfItsKind) {
    std::vector<std::string> texts = {"", "tcp", "TCP", "x.y", "no-such", "tcp."};
    for (const auto& entry : Entries(Kind::Any)) {
        texts.push_back(*entry->Designator());
        texts.push_back(Mutated(*entry->Designator(), mRandom, 1));
    }
    for (const auto& protocol : *mManager.Protocols()) texts.push_back(*protocol->Designator());
    for (const auto& text : texts) {
        for (const Kind kind : kKinds)
            ASSERT_EQ(mFinder.Find(text, kind), BruteFind(Entries(kind), text))
                << "'" << text << "' kind " << int(kind);
        ASSERT_EQ(mFinder.Find(text), mFinder.Find(text, Kind::Any));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedQueries, testing::Values(1u, 2u, 3u, 4u));

// A catalogue shaped like a real one, for components and folded completion at depth.
TEST(RealisticCatalogueQueries, ComponentsAndFoldedCompletionAreTheBruteForceAnswers) {
    MemoryNetworkModel model;
    model.SetJournaling(false);
    memorymodel::GenerateCatalogue(model, 1200, 300);
    TokenManager manager(&model);
    const TokenFinder finder(manager);
    const auto entries = EntriesOf(manager, Kind::Any);
    std::mt19937_64 random(7);
    for (int i = 0; i < 25; ++i) {
        const std::string designator = *entries[random() % entries.size()]->Designator();
        const std::string prefix = designator.substr(0, random() % designator.size());
        EXPECT_EQ(Texts(finder.CompleteComponents(prefix, 20)),
                  Texts(BruteComponents(entries, prefix, 20)))
            << prefix;
        EXPECT_EQ(finder.CompleteComponents(prefix, 20).total,
                  BruteComponents(entries, prefix, 20).total);
        std::string upper = prefix;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(finder.Complete(upper, 20, Kind::Any, Case::Folded).matches,
                  BruteFoldedComplete(entries, upper, 20).matches)
            << upper;
    }
}

// ---- A small catalogue that reads like a filter toolbar ----------------------------------

class ToolbarSample : public testing::Test {
  protected:
    ToolbarSample() {
        const int tcp = mModel.AddProtocol("tcp", "Transmission Control Protocol");
        mModel.AddProtocol("t124", "ITU-T T.124");
        mModel.AddProtocol("gsm_a.bssmap", "GSM A-I/F BSSMAP");
        const int dash = mModel.AddProtocol("ip-x", "A protocol with a dash");
        mModel.AddProtocol("x.y", "Protocol x.y");
        mModel.AddField(tcp, "port", "Source or Destination Port");
        mModel.AddField(tcp, "flags", "Flags");
        mModel.AddField(tcp, "flags.ack", "Acknowledgment");
        mModel.AddField(tcp, "flags.syn", "Syn");
        mModel.AddField(dash, "len", "Length");
        mModel.Add(KOSM::kProtocolFieldType, DefinitionSpec{"ip.src", "Source Address"});
        mModel.Add(KOSM::kProtocolFieldType, DefinitionSpec{"T124.Big", "Capitals"});
        mModel.Add(KOSM::kProtocolFieldType, DefinitionSpec{"Zebra", "Capital Z"});
        mModel.Add(KOSM::kProtocolFieldType, DefinitionSpec{"x.y", "Field x.y"});
    }

    MemoryNetworkModel mModel;
};

TEST_F(ToolbarSample, ComponentsStopAtTheNextDotAndCountWhatLiesBelow) {
    TokenManager manager(&mModel);
    TokenFinder finder(manager);
    EXPECT_EQ(Texts(finder.CompleteComponents("", 20)),
              (std::vector<std::string>{"T124/1", "Zebra=/0", "gsm_a/1", "ip/1", "ip-x=/1",
                                        "t124=/0", "tcp=/4", "x/1"}))
        << "ip before ip-x although ip.src sorts after ip-x.len";
    EXPECT_EQ(Texts(finder.CompleteComponents("tcp.", 20)),
              (std::vector<std::string>{"tcp.flags=/2", "tcp.port=/0"}));
    EXPECT_EQ(Texts(finder.CompleteComponents("t", 20)),
              (std::vector<std::string>{"t124=/0", "tcp=/4"}));
    EXPECT_EQ(Texts(finder.CompleteComponents("", 20, Kind::Protocol)),
              (std::vector<std::string>{"gsm_a/1", "ip-x=/0", "t124=/0", "tcp=/0", "x/1"}));
    EXPECT_EQ(Texts(finder.CompleteComponents("", 20, Kind::Field)),
              (std::vector<std::string>{"T124/1", "Zebra=/0", "ip/1", "ip-x/1", "tcp/4", "x/1"}));
    const auto two = finder.CompleteComponents("", 2);
    EXPECT_EQ(two.components.size(), 2u);
    EXPECT_EQ(two.total, 8u);
    EXPECT_EQ(finder.CompleteComponents(std::nullopt, 20).total, 0u);
    EXPECT_EQ(finder.CompleteComponents(static_cast<const char*>(nullptr), 20).total, 0u);
}

TEST_F(ToolbarSample, FoldedCompletionOrdersByTheFoldedDesignatorThenTheDesignator) {
    TokenManager manager(&mModel);
    TokenFinder finder(manager);
    EXPECT_EQ(Designators(finder.Complete("T1", 20, Kind::Any, Case::Folded).matches),
              (std::vector<std::string>{"t124", "T124.Big"}));
    EXPECT_EQ(Designators(finder.Complete("TCP.F", 20, Kind::Any, Case::Folded).matches),
              (std::vector<std::string>{"tcp.flags", "tcp.flags.ack", "tcp.flags.syn"}));
    EXPECT_EQ(finder.Complete("T1", 20, Kind::Any, Case::Exact).total, 1u);
    EXPECT_EQ(Designators(finder.Complete("", 3, Kind::Any, Case::Folded).matches),
              (std::vector<std::string>{"gsm_a.bssmap", "ip-x", "ip-x.len"}));
    EXPECT_EQ(Designators(finder.Complete("", 20, Kind::Field, Case::Folded).matches).back(),
              "Zebra")
        << "Z folds to z, after every other letter";
    EXPECT_EQ(Designators(finder.Complete("zE", 20, Kind::Any, Case::Folded).matches),
              (std::vector<std::string>{"Zebra"}));
    EXPECT_EQ(Designators(finder.Complete("t", 20, Kind::Protocol, Case::Folded).matches),
              (std::vector<std::string>{"t124", "tcp"}));
}

TEST_F(ToolbarSample, FindTakesAnyDesignatorAndTheKindDecidesBetweenProtocolAndField) {
    TokenManager manager(&mModel);
    TokenFinder finder(manager);
    EXPECT_EQ(finder.Find("gsm_a.bssmap"), manager.FindProtocolDefinition("gsm_a.bssmap"));
    EXPECT_NE(finder.Find("gsm_a.bssmap"), nullptr);
    EXPECT_EQ(finder.Find("gsm_a.bssmap", Kind::Field), nullptr);
    EXPECT_EQ(finder.Find("x.y")->DisplayName(), "Field x.y");
    EXPECT_EQ(finder.Find("x.y", Kind::Field)->DisplayName(), "Field x.y");
    EXPECT_EQ(finder.Find("x.y", Kind::Protocol)->DisplayName(), "Protocol x.y");
    EXPECT_EQ(finder.Find("tcp.port", Kind::Protocol), nullptr);
    EXPECT_EQ(finder.Find("tcp.port"), manager.FindTokenDefinition("tcp.port"));
    EXPECT_EQ(finder.Find("tcp.por"), nullptr);
    EXPECT_EQ(finder.Find(static_cast<const char*>(nullptr)), nullptr);
}

TEST_F(ToolbarSample, SearchByKindWithinAProtocolAndRepeatedWordsCountOnce) {
    TokenManager manager(&mModel);
    TokenFinder finder(manager);
    EXPECT_EQ(Designators(finder.Search("x.y", 10, Kind::Protocol)),
              (std::vector<std::string>{"x.y"}));
    EXPECT_EQ(finder.Search("x.y", 10, Kind::Protocol)[0]->DisplayName(), "Protocol x.y");
    EXPECT_EQ(Designators(finder.Search("flags", 10, Kind::Any, "tcp")),
              (std::vector<std::string>{"tcp.flags", "tcp.flags.ack", "tcp.flags.syn"}));
    EXPECT_TRUE(finder.Search("flags", 10, Kind::Protocol, "tcp").empty());
    EXPECT_TRUE(finder.Search("flags", 10, Kind::Any, "tcp.flags").empty()) << "no such protocol";
    EXPECT_EQ(Designators(finder.Search("", 10, Kind::Field, "ip-x")),
              (std::vector<std::string>{"ip-x.len"}));
    const std::string many = [] {
        std::string text;
        for (int i = 0; i < 2048; ++i) text += "flags ";
        return text;
    }();
    EXPECT_EQ(Designators(finder.Search(many, 10)), Designators(finder.Search("flags", 10)));
}

// ---- The index built ahead, and the finder as a value -------------------------------------

TEST_F(ToolbarSample, BuildIndexAheadOnAnotherThreadWhileQueriesRun) {
    TokenManager manager(&mModel);
    const TokenFinder finder(manager);
    EXPECT_FALSE(finder.IndexBuilt());
    const auto expected = Designators(finder.Complete("tcp.", 20).matches);
    EXPECT_FALSE(finder.IndexBuilt()) << "the near matches' part is built by their first query";
    EXPECT_FALSE(finder.NearMatches("tcp.prot", 5).empty());
    EXPECT_FALSE(finder.IndexBuilt()) << "nor is Search's part but by its first query";
    EXPECT_FALSE(finder.Search("port", 5).empty());
    EXPECT_FALSE(finder.IndexBuilt()) << "nor completion's in any case or by components";
    EXPECT_GT(finder.CompleteComponents("tcp.", 5).total, 0u);
    EXPECT_TRUE(finder.IndexBuilt());
    // Each part by its own queries only.
    const TokenFinder searched(manager);
    EXPECT_FALSE(searched.Search("port", 5).empty());
    EXPECT_GT(searched.CompleteComponents("tcp.", 5).total, 0u);
    EXPECT_FALSE(searched.IndexBuilt()) << "no near matches asked for";
    const TokenFinder near(manager);
    EXPECT_FALSE(near.NearMatches("tcp.prot", 5).empty());
    EXPECT_GT(near.Complete("TCP.", 5, Kind::Any, Case::Folded).total, 0u);
    EXPECT_FALSE(near.IndexBuilt()) << "no search asked for";
    const TokenFinder fresh(manager);
    std::thread builder([&] { fresh.BuildIndex(); });
    const auto during = Designators(fresh.Complete("tcp.", 20).matches);
    builder.join();
    EXPECT_TRUE(fresh.IndexBuilt());
    EXPECT_EQ(during, expected);
    fresh.BuildIndex();  // idempotent
    EXPECT_EQ(Designators(fresh.Complete("tcp.", 20).matches), expected);
    const TokenFinder copy = fresh;
    EXPECT_TRUE(copy.IndexBuilt()) << "copies share the index";
}

void ExpectEmpty(const TokenFinder& finder) {
    EXPECT_TRUE(finder.IndexBuilt());
    finder.BuildIndex();
    EXPECT_EQ(finder.Complete("", 10).total, 0u);
    EXPECT_EQ(finder.Complete("", 10, Kind::Protocol, Case::Folded).total, 0u);
    EXPECT_EQ(finder.CompleteComponents("", 10).total, 0u);
    EXPECT_TRUE(finder.CompleteComponents("", 10).components.empty());
    EXPECT_TRUE(finder.Search("", 10).empty());
    EXPECT_TRUE(finder.Search("tcp", 10, Kind::Field, "tcp").empty());
    EXPECT_TRUE(finder.NearMatches("tcp", 10).empty());
    EXPECT_TRUE(finder.FieldsOf("tcp").empty());
    EXPECT_EQ(finder.Find("tcp"), nullptr);
}

TEST_F(ToolbarSample, AMovedFromFinderAnswersAsAnEmptyOneAndAssignmentsAreSound) {
    TokenManager manager(&mModel);
    TokenFinder a(manager);
    const auto expected = Designators(a.Complete("tcp.", 20).matches);
    TokenFinder b(std::move(a));
    ExpectEmpty(a);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(Designators(b.Complete("tcp.", 20).matches), expected);

    TokenFinder c(manager);
    c = std::move(b);
    ExpectEmpty(b);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(Designators(c.Complete("tcp.", 20).matches), expected);

    a = c;  // copy over a moved-from one
    EXPECT_EQ(Designators(a.Complete("tcp.", 20).matches), expected);
    TokenFinder other(manager);
    EXPECT_EQ(other.FieldsOf("tcp").size(), 4u);
    other = c;  // copy over a live one
    EXPECT_EQ(Designators(other.FieldsOf("tcp")), Designators(c.FieldsOf("tcp")));
    auto& self = a;
    a = self;  // self-assignment
    EXPECT_EQ(Designators(a.Complete("tcp.", 20).matches), expected);
    a = std::move(self);  // NOLINT: self-move: either state is sound
    const auto total = a.Complete("tcp.", 20).total;
    EXPECT_TRUE(total == expected.size() || total == 0) << total;
}

}  // namespace
