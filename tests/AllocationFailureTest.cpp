// Every allocation of a walk, a lookup and an enumeration is made to fail in turn: nothing may
// leak (the sanitizer and valgrind runs check that), no native iterator may be kept, nothing may
// crash, and the manager must answer in full once memory is back.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "CatalogueLoader.h"
#include "FailingAllocation.h"
#include "Fixture.h"
#include "MemoryNetworkModel.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenManager.h"

namespace {

using namespace testing_support;
using Halvik::Dorrant::IP::IEnumerable;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;

class UnderAllocationFailure : public testing::Test {
  protected:
    UnderAllocationFailure() {
        mModel.SetJournaling(false);
        memorymodel::CatalogueLoader loader(mModel);
        loader.Load(memorymodel::SampleCatalogue(), "sample");
        loader.Finish();
        TokenManager reference(&mModel);
        mFields = DesignatorsOf(*reference.Definitions());
        mProtocols = DesignatorsOf(*reference.Protocols());
    }

    // After a failure: no iterator kept, and the manager answers as a fresh one would.
    void ExpectWholeAfterwards(TokenManager& manager) {
        EXPECT_EQ(mModel.IteratorsLive(), 0u);
        EXPECT_EQ(DesignatorsOf(*manager.Definitions()), mFields);
        EXPECT_EQ(DesignatorsOf(*manager.Protocols()), mProtocols);
        const auto port = manager.FindTokenDefinition("tcp.port");
        ASSERT_NE(port, nullptr);
        ASSERT_NE(port->Scope(), nullptr);
        EXPECT_EQ(port->Scope()->Designator(), "tcp");
        EXPECT_EQ(mModel.IteratorsLive(), 0u);
        EXPECT_EQ(mModel.IteratorsCreated(), mModel.IteratorsReleased());
    }

    MemoryNetworkModel mModel;
    std::vector<std::string> mFields;
    std::vector<std::string> mProtocols;
};

// Whichever request comes first: a listing, or a lookup by each of the text overloads.
TEST_F(UnderAllocationFailure, AnyAllocationOfTheWalksMayFailAndALaterRequestWalksAgain) {
    struct Case {
        void (*request)(TokenManager&);
        std::size_t leastRuns;  // every definition and text of the walks it needs, their indexes
    };
    const Case firstRequests[] = {
        {[](TokenManager& manager) { manager.Definitions(); }, 100},
        {[](TokenManager& manager) { manager.FindDefinition("tcp.port"); }, 100},
        {[](TokenManager& manager) { manager.FindTokenDefinition("tcp.port"); }, 100},
        {[](TokenManager& manager) { manager.FindProtocolDefinition("tcp"); }, 20},
    };
    for (const Case& first : firstRequests) {
        std::optional<Halvik::Dorrant::IP::TokenManager> manager;
        const std::size_t runs = SweepAllocationFailures(
            [&] {
                manager.emplace(&mModel);
                first.request(*manager);
            },
            [&] {
                EXPECT_EQ(mModel.IteratorsLive(), 0u);
                ExpectWholeAfterwards(*manager);  // the same manager, memory back: in full
            });
        EXPECT_GT(runs, first.leastRuns);
    }
}

TEST_F(UnderAllocationFailure, LookupsAndListingsOfFilledCachesAllocateNothing) {
    TokenManager manager(&mModel);
    manager.Definitions();
    const std::size_t lookups = SweepAllocationFailures([&] {
        EXPECT_NE(manager.FindTokenDefinition("tcp.port"), nullptr);
        EXPECT_EQ(manager.FindTokenDefinition("tcp.nothing"), nullptr);
        EXPECT_NE(manager.FindDefinition("tcp"), nullptr);
        EXPECT_NE(manager.FindProtocolDefinition("udp"), nullptr);
    });
    EXPECT_EQ(lookups, 0u);
    const std::size_t listings = SweepAllocationFailures([&] {
        manager.Protocols();
        manager.Definitions();
    });
    EXPECT_EQ(listings, 0u);  // shares of the manager's own views
    ExpectWholeAfterwards(manager);
}

TEST_F(UnderAllocationFailure, AnEnumerationThatRunsOutOfMemoryHandsItsIteratorBack) {
    TokenDefinitionEnumerable fields(&mModel, KOSM::kProtocolFieldType);
    const std::vector<std::string> whole = DesignatorsOf(fields);
    std::size_t seen = 0;
    const std::size_t runs = SweepAllocationFailures(
        [&] {
            seen = 0;
            for (const auto& definition : fields) seen += definition->Designator() ? 1 : 0;
        },
        [&] { EXPECT_EQ(mModel.IteratorsLive(), 0u); });
    EXPECT_EQ(seen, whole.size());  // the last run, with nothing failing, saw every definition
    EXPECT_GT(runs, whole.size());  // at least one allocation a definition
    EXPECT_EQ(mModel.IteratorsCreated(), mModel.IteratorsReleased());
}

// The untyped roads allocate too (an enumerator, a definition a read): when that fails, nothing
// is half made and the next try answers in full.
TEST_F(UnderAllocationFailure, UntypedEnumeratorsRunOutOfMemoryCleanly) {
    TokenManager manager(&mModel);
    const auto protocols = manager.Protocols();
    TokenDefinitionEnumerable fields(&mModel, KOSM::kProtocolFieldType);
    for (IEnumerable* sequence :
         {static_cast<IEnumerable*>(protocols.get()), static_cast<IEnumerable*>(&fields)}) {
        std::size_t seen = 0;
        const std::size_t runs = SweepAllocationFailures(
            [&] {
                seen = 0;
                const auto walk = sequence->GetEnumerator2();
                while (walk->MoveNext()) seen += walk->Current2() ? 1 : 0;
            },
            [&] { EXPECT_EQ(mModel.IteratorsLive(), 0u); });
        EXPECT_GT(runs, 0u);
        EXPECT_GT(seen, 0u);
    }
    ExpectWholeAfterwards(manager);
}

}  // namespace
