#include "catalogue/DesignatorMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "MemoryNetworkModel.h"
#include "catalogue/TokenDefinition.h"
#include "catalogue/TokenManager.h"
#include "internal/MakeShared.h"

namespace {

using Halvik::Dorrant::IP::DesignatorMap;
using Halvik::Dorrant::IP::TokenDefinition;
using memorymodel::MemoryNetworkModel;

// Definitions named by the given designators, built from an in-memory model.
class Definitions {
  public:
    explicit Definitions(const std::vector<std::string>& designators) {
        mModel.SetJournaling(false);
        for (const auto& designator : designators) {
            const int id = mModel.AddProtocol(designator);
            mMade.push_back(Halvik::Dorrant::IP::internal::MakeShared<TokenDefinition>(
                nullptr, mModel.Native(id)));
        }
    }
    const std::shared_ptr<TokenDefinition>& operator[](std::size_t at) const { return mMade[at]; }
    std::size_t size() const { return mMade.size(); }

  private:
    MemoryNetworkModel mModel;
    std::vector<std::shared_ptr<TokenDefinition>> mMade;
};

std::vector<std::string> RandomDesignators(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> letter('a', 'e');  // few letters: many shared prefixes
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text(static_cast<std::size_t>(length(random)), ' ');
        for (char& c : text) c = static_cast<char>(letter(random));
        out.push_back(text + "." + std::to_string(i % (count / 2 + 1)));  // about half repeat
    }
    return out;
}

TEST(DesignatorMap, AgreesWithAReferenceMapOnFindsOrderAndFirstWins) {
    const auto designators = RandomDesignators(60000, 7);
    const Definitions definitions(designators);
    DesignatorMap map;
    std::unordered_map<std::string, std::size_t> reference;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const bool fresh = reference.emplace(designators[i], i).second;
        if (fresh) order.push_back(i);
        ASSERT_EQ(map.Insert(definitions[i]), fresh) << designators[i];
        if (i % 5000 == 0) {  // finds are right while the index grows, too
            ASSERT_NE(map.Find(designators[i / 2]), nullptr);
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(map.Size(), order.size());
        for (std::size_t at = 0; at < order.size(); ++at) {
            ASSERT_EQ(map.Entries()[at], definitions[order[at]]);
        }
        for (const auto& [designator, first] : reference) {
            const auto* found = map.Find(designator);
            ASSERT_NE(found, nullptr) << designator;
            ASSERT_EQ(*found, definitions[first]);
        }
        for (const char* miss : {"", "a", "zzz", "a.b.c", "aaaa.99999999"}) {
            EXPECT_EQ(map.Find(miss), nullptr) << miss;
        }
        map.Complete();  // the second pass checks the trimmed index
    }
    EXPECT_TRUE(map.IsComplete());
    EXPECT_LE(map.OverheadBytes(), 32 * map.Size());
}

TEST(DesignatorMap, KeysAreWholeExactTextsIncludingTheEmptyOne) {
    const Definitions definitions({"", "tcp", "TCP", "tcp ", "tcp\xE9", std::string(300, 't')});
    DesignatorMap map;
    EXPECT_EQ(map.Find("tcp"), nullptr);  // an empty map finds nothing
    for (std::size_t i = 0; i < definitions.size(); ++i) EXPECT_TRUE(map.Insert(definitions[i]));
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const auto* found = map.Find(*definitions[i]->Designator());
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, definitions[i]);
    }
    EXPECT_EQ(map.Find("tc"), nullptr);
    EXPECT_EQ(map.Find(std::string(299, 't')), nullptr);
}

// Qualified designators run past 255 bytes, where the index stops telling lengths apart; keys of
// every length around that edge, differing in one byte only, must still be told apart.
TEST(DesignatorMap, KeysAroundAndPastTheLongKeyEdgeAreToldApart) {
    MemoryNetworkModel model;
    model.SetJournaling(false);
    const std::string scope(200, 'p');  // the longest text a native read returns
    const int protocol = model.AddProtocol(scope);
    std::vector<std::string> owns;
    for (std::size_t length = 40; length <= 200; ++length) {
        owns.push_back(std::string(length, 'f'));
        owns.push_back(std::string(length - 1, 'f') + "g");
    }
    for (const auto& own : owns) model.AddField(protocol, own);
    Halvik::Dorrant::IP::TokenManager manager(&model);
    for (const auto& own : owns) {
        const std::string key = scope + "." + own;
        const auto found = manager.FindTokenDefinition(key);
        ASSERT_NE(found, nullptr) << key.size();
        EXPECT_EQ(*found->Designator(), key);
        EXPECT_EQ(manager.FindTokenDefinition(key + "x"), nullptr);
        std::string changed = key;
        changed[100] = 'q';
        EXPECT_EQ(manager.FindTokenDefinition(changed), nullptr);
        EXPECT_EQ(manager.FindTokenDefinition(key + std::string(1, '\0')), nullptr);
    }
    EXPECT_EQ(manager.FindTokenDefinition(scope + "." + std::string(201, 'f')),
              nullptr);  // past every key
}

// A complete map, which keeps a filter of its keys' hashes beside its index, finds every key and
// no text of the same shape that is no key, at sizes whose filters round differently.
TEST(DesignatorMap, ACompleteMapFindsEveryKeyAndNoOther) {
    for (const std::size_t count : {1u, 21u, 40u, 3000u, 20000u}) {
        const auto designators = RandomDesignators(count, 11);
        const Definitions definitions(designators);
        DesignatorMap map;
        for (std::size_t i = 0; i < definitions.size(); ++i) map.Insert(definitions[i]);
        map.Complete();
        const std::unordered_set<std::string> keys(designators.begin(), designators.end());
        for (const auto& designator : designators) {
            ASSERT_NE(map.Find(designator), nullptr) << count << " " << designator;
            std::string other = designator + "x";
            if (!keys.count(other)) {
                EXPECT_EQ(map.Find(other), nullptr) << other;
            }
        }
        EXPECT_LE(map.OverheadBytes(), 32 * map.Size() + 128);
    }
}

}  // namespace
