// The sequences the library hands out, walked through every road the host's protocol offers:
// typed and untyped enumerators, Reset, Dispose, and the empty sequences.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Fixture.h"
#include "MemoryNetworkModel.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenManager.h"

namespace {

using namespace testing_support;
using Halvik::Dorrant::IP::IEnumerator;
using Halvik::Dorrant::IP::TokenValueDefinition;

std::vector<std::string> Walk(IEnumerator& enumerator) {
    std::vector<std::string> out;
    while (enumerator.MoveNext()) {
        const auto element = std::static_pointer_cast<TokenDefinition>(enumerator.Current2());
        out.push_back(element ? element->Designator().value_or("?") : "<none>");
    }
    return out;
}

TEST(Sequence, AListingWalksAlikeTypedAndUntypedAndAgainAfterResetButNotAfterDispose) {
    memorymodel::MemoryNetworkModel model;
    model.AddProtocol("tcp");
    model.AddProtocol("udp");
    TokenManager manager(&model);
    const auto protocols = manager.Protocols();
    const std::vector<std::string> expected = {"tcp", "udp"};

    const auto untyped = protocols->GetEnumerator2();
    EXPECT_EQ(Walk(*untyped), expected);
    EXPECT_FALSE(untyped->MoveNext());  // past the end it stays there
    untyped->Reset();
    EXPECT_EQ(Walk(*untyped), expected);

    const auto typed = protocols->GetEnumerator();
    EXPECT_EQ(typed->Current(), nullptr);  // before the first MoveNext
    while (typed->MoveNext()) {
    }
    EXPECT_EQ(typed->Current(), nullptr);  // after the end
    typed->Reset();
    ASSERT_TRUE(typed->MoveNext());
    EXPECT_EQ(typed->Current()->Designator(), "tcp");
    typed->Reset();  // in the middle of a walk
    EXPECT_EQ(typed->Current(), nullptr);
    ASSERT_TRUE(typed->MoveNext());
    EXPECT_EQ(typed->Current()->Designator(), "tcp");
    typed->Dispose();
    EXPECT_FALSE(typed->MoveNext());
    EXPECT_EQ(typed->Current(), nullptr);
}

TEST(Sequence, ValuesOfADefinitionAreAnEmptySequenceOnEveryRoad) {
    memorymodel::MemoryNetworkModel model;
    model.AddProtocol("tcp");
    TokenManager manager(&model);
    const auto values = manager.FindProtocolDefinition("tcp")->Values();
    ASSERT_NE(values, nullptr);
    EXPECT_TRUE(values->Contiguous().empty());
    for (const auto& value : *values)
        ADD_FAILURE() << "an element in an empty sequence: " << value.get();
    const auto enumerator = values->GetEnumerator2();
    enumerator->Reset();
    EXPECT_FALSE(enumerator->MoveNext());
    EXPECT_EQ(enumerator->Current2(), nullptr);
    enumerator->Dispose();
    EXPECT_FALSE(enumerator->MoveNext());
}

// Every read of Values() makes a new, empty sequence that the returned pointer alone owns: two
// reads are two objects, on a manager's definition and on one made alone, and a sequence held
// by its pointer is walked after the definition, the manager and the model are gone.
TEST(Sequence, ValuesAreANewEmptySequenceOnEveryRead) {
    std::shared_ptr<IEnumerableOf<TokenValueDefinition>> kept;
    {
        memorymodel::MemoryNetworkModel model;
        model.AddProtocol("tcp");
        model.AddField(0, "port");
        TokenManager manager(&model);
        const auto port = manager.FindTokenDefinition("tcp.port");
        ASSERT_NE(port, nullptr);
        const TokenDefinition alone(nullptr, nullptr);
        for (const TokenDefinition* definition :
             {static_cast<const TokenDefinition*>(port.get()), &alone}) {
            const auto first = definition->Values();
            const auto second = definition->Values();
            ASSERT_TRUE(first && second);
            EXPECT_NE(first.get(), second.get());
            EXPECT_EQ(first.use_count(), 1);
            EXPECT_EQ(second.use_count(), 1);
            EXPECT_FALSE(first->GetEnumerator()->MoveNext());
            EXPECT_FALSE(second->GetEnumerator2()->MoveNext());
        }
        EXPECT_NE(port->Values().get(), alone.Values().get());
        kept = port->Values();
    }
    int elements = 0;
    for (const auto& value : *kept) elements += value != nullptr;
    EXPECT_EQ(elements, 0);
    EXPECT_TRUE(kept->Contiguous().empty());
}

TEST(Sequence, TheModelOfAManagerWithoutOneFailsEveryCall) {
    TokenManager manager(nullptr);
    KOSM::INetworkModel& model = manager.GetNetworkModel();
    EXPECT_EQ(&model, &TokenManager(nullptr).GetNetworkModel());  // one, for the process
    KOSM::IDefinitionIterator* iterator = nullptr;
    EXPECT_NE(model.CreateDefinitionIterator(0, KOSM::kProtocolType, &iterator), KOSM::kSuccess);
    EXPECT_EQ(iterator, nullptr);
    EXPECT_NE(model.ReleaseDefinitionIterator(nullptr), KOSM::kSuccess);
    EXPECT_NE(model.Reserved0(), KOSM::kSuccess);
    EXPECT_NE(model.Reserved1(), KOSM::kSuccess);
    EXPECT_TRUE(manager.Definitions()->Contiguous().empty());
}

// A range-for iterator may be moved in the middle of a walk (into a helper, a container): the
// new one goes on from the same element, in a listing walked in place and in an enumeration.
TEST(Sequence, ARangeIteratorMovedMidWalkGoesOnFromTheSameElement) {
    memorymodel::MemoryNetworkModel model;
    for (const char* designator : {"a", "b", "c", "d"}) model.AddProtocol(designator);
    TokenManager manager(&model);
    const auto listing = manager.Protocols();
    Halvik::Dorrant::IP::TokenDefinitionEnumerable enumeration(&model, KOSM::kProtocolType);
    for (Halvik::Dorrant::IP::IEnumerableOf<TokenDefinition>* sequence :
         {static_cast<Halvik::Dorrant::IP::IEnumerableOf<TokenDefinition>*>(listing.get()),
          static_cast<Halvik::Dorrant::IP::IEnumerableOf<TokenDefinition>*>(&enumeration)}) {
        auto it = sequence->begin();
        ++it;
        auto moved = std::move(it);  // move construction
        EXPECT_TRUE(it == sequence->end());
        ASSERT_FALSE(moved == sequence->end());
        ASSERT_NE(*moved, nullptr);
        EXPECT_EQ((*moved)->Designator(), "b");
        ++moved;
        decltype(moved) assigned;
        assigned = std::move(moved);  // move assignment
        ASSERT_NE(*assigned, nullptr);
        EXPECT_EQ(assigned->get()->Designator(), "c");
        assigned++;
        EXPECT_EQ((*assigned)->Designator(), "d");
        auto& alias = assigned;  // a self-move changes nothing
        assigned = std::move(alias);
        ASSERT_FALSE(assigned == sequence->end());
        EXPECT_EQ((*assigned)->Designator(), "d");
        ++assigned;
        EXPECT_TRUE(assigned == sequence->end());
    }
    EXPECT_EQ(model.IteratorsLive(), 0u);
}

// The range-for of the sequence protocol also serves the host's own sequences: one that hands out
// no enumerator at all is walked as empty.
TEST(Sequence, AHostSequenceWithoutAnEnumeratorIsWalkedAsEmpty) {
    class NoEnumerator final : public Halvik::Dorrant::IP::IEnumerableOf<TokenDefinition> {
      public:
        std::unique_ptr<Halvik::Dorrant::IP::IEnumeratorOf<TokenDefinition>> GetEnumerator()
            override {
            return nullptr;
        }
    };
    NoEnumerator sequence;
    for (const auto& element : sequence) ADD_FAILURE() << "an element: " << element.get();
    EXPECT_TRUE(sequence.begin() == sequence.end());
}

}  // namespace
