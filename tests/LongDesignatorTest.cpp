// Designators past 255 bytes, through a manager: a field's designator qualified by its protocol's
// holds two native texts of up to 200 bytes each and the dot, 401 bytes. Lookups, completion and
// near matches reach every one of them, also where two designators share more than 255 bytes
// (the finder's index saturates the lengths it shares there).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "FinderBruteForce.h"
#include "Fixture.h"

namespace {

using namespace testing_support;
using namespace finder_brute;

// The model, filled before the manager and the finder of the fixture take it.
struct LongCatalogue {
    LongCatalogue() {
        const std::string protocol(200, 'p');  // fills the native buffer: no NUL
        mModel.AddProtocol(protocol);
        mModel.AddProtocol(std::string(150, 'p') + "q");
        // Fields of 200 and 199 bytes that differ in one byte only, early and late.
        for (const std::size_t at : {0, 10, 120, 190, 198, 199}) {
            for (const char c : {'a', 'b'}) {
                std::string own(200, 'f');
                own[at] = c;
                mModel.AddField(0, own);
                mModel.AddField(0, own.substr(0, 199));
                mModel.AddField(1, own.substr(0, 100));
            }
        }
        mModel.ClearJournal();
    }

    MemoryNetworkModel mModel;
};

class LongDesignators : public ::testing::Test, protected LongCatalogue {
  protected:
    TokenManager mManager{&mModel};
    TokenFinder mFinder{mManager};
};

TEST_F(LongDesignators, EveryDesignatorIsFoundWholeThroughTheManagerAndTheFinder) {
    std::size_t longest = 0;
    std::size_t past255 = 0;
    for (const auto& field : *mManager.Definitions()) {
        const std::string& designator = *field->Designator();
        longest = std::max(longest, designator.size());
        past255 += designator.size() > 255;
        EXPECT_EQ(mManager.FindTokenDefinition(designator), field) << designator.size();
        EXPECT_EQ(mManager.FindDefinition(designator), field);
        EXPECT_EQ(mFinder.Find(designator), field);
        EXPECT_EQ(mManager.FindTokenDefinition(designator.substr(0, designator.size() - 1)),
                  BruteFind(EntriesOf(mManager), designator.substr(0, designator.size() - 1)));
    }
    EXPECT_EQ(longest, 401u);
    EXPECT_EQ(past255, 12u + 11u);  // 401 and 400 bytes; those of the second protocol are 252
}

TEST_F(LongDesignators, CompletionAndNearMatchesAgreeWithABruteForce) {
    const auto entries = EntriesOf(mManager);
    ASSERT_EQ(entries.size(), 2u + 12u + 11u + 5u);  // the designators that coincide count once
    std::mt19937_64 random(26);
    for (const auto& entry : entries) {
        const std::string& designator = *entry->Designator();
        for (const std::size_t cut : {std::size_t{0}, std::size_t{201}, std::size_t{256},
                                      std::size_t{300}, designator.size() - 1, designator.size()}) {
            if (cut > designator.size()) continue;
            const auto prefix = std::string_view(designator).substr(0, cut);
            const auto got = mFinder.Complete(prefix, 5);
            const auto want = BruteComplete(entries, prefix, 5);
            EXPECT_EQ(Designators(got.matches), Designators(want.matches)) << cut;
            EXPECT_EQ(got.total, want.total) << cut;
        }
    }
    // The brute force compares whole texts, so a few near-match queries, each against them all:
    // an edit late in a 401-byte designator, past the 255 bytes it shares with its neighbours.
    std::size_t queried = 0;
    for (const auto& entry : entries) {
        const std::string& designator = *entry->Designator();
        if (designator.size() != 401 || ++queried > 3) continue;
        for (const std::size_t edits : {1, 2}) {
            std::string text = Mutated(designator, random, edits - 1);
            text[390] = 'x';
            EXPECT_EQ(Designators(mFinder.NearMatches(text, 100)),
                      Designators(BruteNear(entries, text, 100)))
                << edits << " edits";
        }
    }
}

}  // namespace
