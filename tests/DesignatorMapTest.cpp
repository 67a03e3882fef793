#include "catalogue/DesignatorMap.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FailingAllocation.h"
#include "Fixture.h"
#include "MemoryNetworkModel.h"
#include "catalogue/TokenDefinition.h"
#include "catalogue/TokenManager.h"
#include "catalogue/detail/DesignatorProbe.h"
#include "internal/MakeShared.h"

namespace {

using namespace testing_support;
using Halvik::Dorrant::IP::DesignatorMap;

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

// The lookup's own text comparison reads words: every byte of every length up to a few words
// must count, and no byte past either text may be read (the texts sit in buffers of their exact
// size, which AddressSanitizer guards).
TEST(DesignatorMap, KeyComparisonSeesEveryByteAndReadsNoneBeyond) {
    using Halvik::Dorrant::IP::internal::DesignatorProbe;
    for (std::size_t size = 0; size <= 41; ++size) {
        const auto key = std::make_unique<char[]>(size);
        const auto text = std::make_unique<char[]>(size);
        for (std::size_t at = 0; at < size; ++at) key[at] = static_cast<char>('a' + at % 26);
        std::memcpy(text.get(), key.get(), size);
        ASSERT_TRUE(DesignatorProbe::SameText(key.get(), text.get(), size)) << size;
        for (std::size_t at = 0; at < size; ++at) {
            text[at] = '#';
            ASSERT_FALSE(DesignatorProbe::SameText(key.get(), text.get(), size))
                << size << " " << at;
            text[at] = key[at];
        }
    }
}

TEST(DesignatorMap, KeysAreWholeExactTextsIncludingTheEmptyOne) {
    const Definitions definitions({"", "tcp", "TCP", "tcp ", "tcp\xE9", std::string(300, 't')});
    DesignatorMap map;
    EXPECT_EQ(map.Find("tcp"), nullptr);  // an empty map finds nothing
    EXPECT_EQ(map.Find(""), nullptr);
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

// A key of 256 bytes or more shares its index tag's length bits with lookups 256 bytes shorter;
// such a lookup that is a prefix of the key must not be taken for it. With one key a map, every
// lookup probes the key's own bucket, and one in 256 hashes also agrees in the tag's hash bits.
// (Keys that long are qualified designators: a 200-byte protocol, ".", and the field's own.)
TEST(DesignatorMap, AKeyPastTheLongKeyEdgeIsNotFoundByAPrefixOfItsLengthModulo256) {
    MemoryNetworkModel model;
    model.SetJournaling(false);
    const int protocol = model.AddProtocol(std::string(200, 'p'));
    for (int i = 0; i < 4096; ++i) {
        std::string own = std::to_string(i) + ".";
        own.resize(55 + static_cast<std::size_t>(i % 64), static_cast<char>('a' + i % 26));
        model.AddField(protocol, own);
    }
    Halvik::Dorrant::IP::TokenManager manager(&model);
    const auto fields = manager.Definitions();
    std::size_t checked = 0;
    for (const auto& definition : *fields) {
        DesignatorMap map;
        ASSERT_TRUE(map.Insert(definition));
        const std::string_view key = *definition->Designator();
        ASSERT_GE(key.size(), 256u);
        ASSERT_NE(map.Find(key), nullptr);
        ASSERT_EQ(map.Find(key.substr(0, key.size() - 256)), nullptr) << key.size();
        ASSERT_EQ(map.Find(key.substr(0, key.size() - 1)), nullptr);
        ASSERT_EQ(map.Find(key.substr(0, 255)), nullptr);  // the longest tag of its own
        ++checked;
    }
    EXPECT_EQ(checked, 4096u);
}

// Callers look texts up through views into longer texts (a part of a line, a buffer); only the
// viewed bytes may count, and no byte past them may be read (under AddressSanitizer the views
// end exactly at the end of their heap block).
TEST(DesignatorMap, FindsThroughViewsThatEndBeforeTheirText) {
    std::vector<std::string> keys;
    for (std::size_t length = 0; length <= 70; ++length) {
        std::string key;
        for (std::size_t at = 0; at < length; ++at) key.push_back(static_cast<char>('a' + at % 7));
        keys.push_back(key);
    }
    const Definitions definitions(keys);
    DesignatorMap map;
    for (std::size_t i = 0; i < definitions.size(); ++i) ASSERT_TRUE(map.Insert(definitions[i]));
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string& key = keys[i];
            for (const char after : {'\0', 'x', '.', '\xFF'}) {
                const std::string longer = key + after + "tail";
                const auto* found = map.Find(std::string_view(longer).substr(0, key.size()));
                ASSERT_NE(found, nullptr) << key.size() << " followed by " << int(after);
                EXPECT_EQ(*found, definitions[i]);
            }
            const auto exact = std::make_unique<char[]>(key.size() + 1);
            std::memcpy(exact.get(), key.data(), key.size());
            ASSERT_NE(map.Find(std::string_view(exact.get(), key.size())), nullptr);
            if (key.size() > 1) {  // (a one-byte key's tail is the empty key)
                EXPECT_EQ(map.Find(std::string_view(exact.get() + 1, key.size() - 1)), nullptr);
            }
        }
        map.Complete();
    }
}

// An Insert that runs out of memory leaves the map exactly as it was, while the index grows as
// much as when it does not.
TEST(DesignatorMap, AnInsertThatRunsOutOfMemoryChangesNothing) {
    HDIP_NEEDS_ALLOCATION_HOOK();
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) keys.push_back("key." + std::to_string(i));
    const Definitions definitions(keys);
    DesignatorMap map;
    std::size_t grew = 0;
    for (std::size_t next = 0; next < definitions.size(); ++next) {
        const std::size_t failed = testing_support::SweepAllocationFailures(
            [&] { map.Insert(definitions[next]); },
            [&] {
                const bool entered = map.Size() == next + 1;
                ASSERT_EQ(map.Size(), entered ? next + 1 : next);
                EXPECT_EQ(map.Find(keys[next]) != nullptr, entered);
                for (std::size_t old = 0; old < next; ++old) {
                    const auto* found = map.Find(keys[old]);
                    ASSERT_NE(found, nullptr) << keys[old];
                    EXPECT_EQ(*found, definitions[old]);
                    EXPECT_EQ(map.Entries()[old], definitions[old]);
                }
            });
        EXPECT_EQ(map.Size(), next + 1);
        grew += failed > 0 ? 1 : 0;
    }
    EXPECT_GE(grew, 3u);  // the index grew several times, each time under the sweep
    EXPECT_FALSE(map.Insert(definitions[3]));
}

// Completing trims the index; when that runs out of memory the map is still whole.
TEST(DesignatorMap, CompletingWithoutMemoryKeepsTheMapWhole) {
    HDIP_NEEDS_ALLOCATION_HOOK();
    std::vector<std::string> keys;
    for (char last = 'a'; last < 'a' + 17; ++last) keys.push_back({'k', last});
    const Definitions definitions(keys);
    std::size_t failed = 0;
    for (std::size_t k = 0;; ++k) {
        DesignatorMap map;
        for (std::size_t i = 0; i < definitions.size(); ++i) map.Insert(definitions[i]);
        bool fired = false;
        {
            testing_support::AllocationFailure failure(k);
            map.Complete();  // noexcept: a failed trim is absorbed
            fired = failure.Fired();
        }
        EXPECT_TRUE(map.IsComplete());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const auto* found = map.Find(keys[i]);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, definitions[i]);
        }
        EXPECT_EQ(map.Find("kr"), nullptr);
        if (!fired) break;
        ++failed;
    }
    EXPECT_GT(failed, 0u);
}

// Keys whose hashes all start their probe in the same bucket: hundreds of them pass that bucket
// on their way to free slots, beyond what its overflow count can hold; every one is still found
// and a miss still ends. Once in the first bucket, once in the last, whose probes wrap around.
TEST(DesignatorMap, AClusterOfHundredsOfKeysOnOneHomeBucketIsFoundWhole) {
    // 266 keys: 10 in the home bucket and exactly 256 passing it.
    for (const std::size_t count : {266u, 400u})
        for (const std::uint64_t home : {0u, 63u}) {
            SCOPED_TRACE(std::to_string(count) + " keys, home bucket " + std::to_string(home) +
                         " of 64");
            std::vector<std::string> keys;
            for (int i = 0; keys.size() < count; ++i) {
                std::string key = "cluster." + std::to_string(i);
                if ((DesignatorMap::Hash(key) >> 58) == home) keys.push_back(key);  // of up to 64
            }
            const Definitions definitions(keys);
            DesignatorMap map;
            for (std::size_t i = 0; i < definitions.size(); ++i)
                ASSERT_TRUE(map.Insert(definitions[i]));
            for (int pass = 0; pass < 2; ++pass) {
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    const auto* found = map.Find(keys[i]);
                    ASSERT_NE(found, nullptr) << i;
                    EXPECT_EQ(*found, definitions[i]);
                }
                for (int miss = 0; miss < 400; ++miss) {
                    EXPECT_EQ(map.Find("absent." + std::to_string(miss)), nullptr);
                }
                map.Complete();
            }
        }
}

#ifndef NDEBUG
// A coverage build records what a test ran when the process exits; a death test's child dies of
// abort, so it leaves through exit instead, which saves those records (and still dies).
void DieThroughExit(int) {
    std::exit(EXIT_FAILURE);
}

// Insert's preconditions are checked in debug builds: a call that breaks one stops the program
// rather than corrupt the map.
TEST(DesignatorMapDeathTest, AnInsertThatBreaksItsPreconditionStopsADebugBuild) {
    const Definitions named({"a"});
    const auto unnamed =
        Halvik::Dorrant::IP::internal::MakeShared<TokenDefinition>(nullptr, nullptr);
    DesignatorMap complete;
    complete.Complete();
    DesignatorMap map;
    const auto insert = [](DesignatorMap& into, std::shared_ptr<TokenDefinition> definition) {
        std::signal(SIGABRT, DieThroughExit);
        into.Insert(std::move(definition));
    };
    EXPECT_DEATH(insert(map, nullptr), "");
    EXPECT_DEATH(insert(map, unnamed), "");
    EXPECT_DEATH(insert(complete, named[0]), "");
    EXPECT_TRUE(map.Insert(named[0]));
}
#endif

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

namespace {

// The field cache's filter also holds the protocols' keys, so that a lookup it stops skips the
// protocol cache: only when the protocol cache was complete before the field cache. Here the
// field walk is requested from inside the protocol walk (the model asks for it while a display
// name is read), so the field cache completes first; every protocol must still be found.
TEST(DesignatorMap, FieldsWalkedInsideTheProtocolWalkStillLetEveryProtocolBeFound) {
    for (const int trigger : {-1, 20}) {  // -1: no request from inside, the usual order
        SCOPED_TRACE(trigger);
        MemoryNetworkModel model;
        std::vector<int> protocols;
        for (int i = 0; i < 40; ++i) {
            protocols.push_back(model.Add(KOSM::kProtocolType, {"p" + std::to_string(i), "P"}));
        }
        model.AddField(protocols[0], "f", "F");
        Halvik::Dorrant::IP::TokenManager manager(&model);
        model.SetCallHook([&](memorymodel::Call call, int target) {
            if (call == memorymodel::Call::GetDisplayName && trigger >= 0 &&
                target == protocols[static_cast<std::size_t>(trigger)]) {
                static_cast<void>(manager.Definitions());
            }
        });
        ASSERT_NE(manager.FindTokenDefinition("p0.f"), nullptr);
        model.SetCallHook({});
        for (int i = 0; i < 40; ++i) {
            const std::string designator = "p" + std::to_string(i);
            EXPECT_NE(manager.FindTokenDefinition(designator), nullptr) << designator;
        }
    }
}

}  // namespace
