// Sequences taken by the standard library as a host takes them: the algorithms of std::ranges,
// which need a forward range, and the containers' iterator-pair constructors, which need an end of
// the iterator's own type. Both roads: a complete listing (its contiguous span) and a lazy walk
// (one enumerator shared by the iterator's copies).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Fixture.h"
#include "Trace.h"
#include "catalogue/TokenDefinitionEnumerable.h"

namespace {

using namespace testing_support;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;
using Listing = IEnumerableOf<TokenDefinition>;
using Definition = std::shared_ptr<TokenDefinition>;

static_assert(std::ranges::forward_range<Listing>);
static_assert(std::ranges::common_range<Listing>);
static_assert(std::forward_iterator<Listing::Iterator>);
static_assert(std::ranges::contiguous_range<decltype(std::declval<Listing&>().Contiguous())>);

std::string Text(const Definition& definition) {
    return definition->Designator().value_or("<absent>");
}

std::size_t Count(const std::string& trace, const std::string& call) {
    std::size_t count = 0;
    for (auto at = trace.find(call); at != std::string::npos; at = trace.find(call, at + 1))
        ++count;
    return count;
}

class StandardRanges : public ::testing::Test {
  protected:
    StandardRanges() {
        mModel.AddProtocol("udp");
        mModel.AddProtocol("tcp");
        mModel.AddProtocol("ip");
        mModel.AddField(1, "port");
        mModel.AddField(0, "length");
        mModel.ClearJournal();
    }

    // The protocols as a complete listing, and as a lazy walk of the same native type.
    std::vector<std::shared_ptr<Listing>> BothRoads() {
        return {mManager.Protocols(),
                std::make_shared<TokenDefinitionEnumerable>(&mModel, KOSM::kProtocolType)};
    }

    MemoryNetworkModel mModel;
    TokenManager mManager{&mModel};
};

TEST_F(StandardRanges, AlgorithmsAndContainersTakeEitherRoad) {
    const auto byDesignator = [](const Definition& d) { return d->Designator(); };
    for (const auto& listing : BothRoads()) {
        SCOPED_TRACE(listing->Contiguous().empty() ? "lazy walk" : "complete listing");
        const auto last = std::ranges::max_element(*listing, {}, byDesignator);
        ASSERT_NE(last, listing->end());
        EXPECT_EQ(Text(*last), "udp");
        const std::vector<Definition> copy(listing->begin(), listing->end());
        ASSERT_EQ(copy.size(), 3u);
        EXPECT_EQ(Text(copy[0]), "udp");
        EXPECT_EQ(Text(copy[2]), "ip");
        EXPECT_EQ(std::ranges::distance(*listing), 3);
        const auto tcp = std::ranges::find(*listing, "tcp", &Text);
        ASSERT_NE(tcp, listing->end());
        EXPECT_EQ(Text(*std::next(tcp)), "ip");
    }
    ExpectEveryIteratorBack(mModel);
    // The span of a complete listing, for what needs random access.
    std::vector<Definition> sorted(mManager.Protocols()->Contiguous().begin(),
                                   mManager.Protocols()->Contiguous().end());
    std::ranges::sort(sorted, {}, byDesignator);
    EXPECT_EQ(Text(sorted.front()), "ip");
}

// Copies of an iterator over an enumerator walk on their own, through one native iterator that
// reads each element once; a lone iterator keeps only the element it stands on.
TEST_F(StandardRanges, CopiesOfALazyWalkShareOneEnumeratorAndReadEachElementOnce) {
    TokenDefinitionEnumerable protocols(&mModel, KOSM::kProtocolType);
    {
        auto ahead = protocols.begin();
        const auto first = ahead;
        ++ahead;
        ++ahead;
        EXPECT_EQ(Text(*ahead), "ip");
        EXPECT_EQ(Text(*first), "udp");  // kept: a copy still stands on it
        auto behind = first;
        EXPECT_EQ(Text(*++behind), "tcp");
        EXPECT_TRUE(behind != ahead);
        EXPECT_TRUE(++behind == ahead);
        EXPECT_EQ(++ahead, protocols.end());
        // The native iterator is back once the walk has met its end; a copy behind reads what
        // was kept for it.
        EXPECT_EQ(mModel.IteratorsLive(), 0u);
        EXPECT_EQ(++behind, protocols.end());
    }
    const std::string trace = Trace(mModel);
    EXPECT_EQ(Count(trace, "Create:"), 1u) << trace;
    EXPECT_EQ(Count(trace, "Current:"), 3u) << trace;
    ExpectEveryIteratorBack(mModel);

    auto lone = protocols.begin();
    const std::weak_ptr<TokenDefinition> passed = *lone;
    ++lone;
    EXPECT_TRUE(passed.expired());
    const auto kept = lone;
    const std::weak_ptr<TokenDefinition> held = *lone;
    ++lone;
    EXPECT_FALSE(held.expired());
}

// Moved from, an iterator is an end; copied over or assigned to itself, it stays where it was.
TEST_F(StandardRanges, IteratorsMovedFromCopiedOverAndSelfAssigned) {
    for (const auto& listing : BothRoads()) {
        auto it = listing->begin();
        auto second = std::next(listing->begin());
        auto& self = it;
        it = self;
        EXPECT_EQ(Text(*it), "udp");
        it = std::move(self);
        EXPECT_EQ(Text(*it), "udp");
        it = second;
        EXPECT_EQ(Text(*it), "tcp");
        auto taken = std::move(it);
        EXPECT_EQ(Text(*taken), "tcp");
        EXPECT_TRUE(it == listing->end());  // NOLINT(bugprone-use-after-move): an end on purpose
        EXPECT_EQ(Text(*second), "tcp");
    }
    ExpectEveryIteratorBack(mModel);
}

}  // namespace
