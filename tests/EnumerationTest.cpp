/*
 * Checks how definitions of one type are walked straight from a network model. An enumerator
 * obtains a model iterator when constructed, advances it with MoveNext, builds a definition from
 * it on a Current read, and hands it back on Dispose or destruction. The in-memory model journals
 * these calls and can be told to fail chosen ones, so the tests compare both the sequence seen and
 * the calls behind it. An enumerator must be disposed or out of scope before a test checks that
 * the iterators are back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "FailingAllocation.h"
#include "Fixture.h"
#include "MemoryNetworkModel.h"
#include "Trace.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenDefinitionEnumerator.h"
#include "catalogue/TokenManager.h"

namespace {

using namespace testing_support;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;
using Halvik::Dorrant::IP::TokenDefinitionEnumerator;

// An enumerator owns its model iterator, and a copy would hand the same one back a second time.
// Moving stays possible and passes the ownership on.
static_assert(!std::is_copy_constructible_v<TokenDefinitionEnumerator>);
static_assert(!std::is_copy_assignable_v<TokenDefinitionEnumerator>);

// GoogleTest builds a new fixture for each test, so iterator numbers and the created and released
// counts start from zero in each.
class Enumeration : public ::testing::Test {
  protected:
    Enumeration() {
        mModel.AddProtocol("tcp");                                                 // 0
        // The argument 0 is the id of "tcp" above. Both fields share one designator, which tells a
        // raw walk, giving two entries, from the manager's listing, which gives one.
        mModel.AddField(0, "port");                                                // 1
        mModel.AddField(0, "port", "a second port");                               // 2
        mModel.Add(KOSM::kSocketPropertyType, {"sock.rcvbuf", "Receive buffer"});  // 3
        mModel.Add(KOSM::kSocketPropertyType, {"sock.sndbuf", "Send buffer"});     // 4
        // Journals then hold only what the test itself causes, so exact trace comparisons can
        // start from the first entry.
        mModel.ClearJournal();
    }

    // Each call makes its own enumerable and so a new iterator, which is back by the time the
    // result is returned. A definition with no designator still adds an entry, so the length of
    // the result is the number of definitions walked.
    std::vector<std::string> Walk(KOSM::VTokenType type) {
        std::vector<std::string> out;
        TokenDefinitionEnumerable all(&mModel, type);
        for (const auto& definition : all)
            out.push_back(definition->Designator().value_or("<absent>"));
        return out;
    }

    void ExpectAllIteratorsBack() const { ExpectEveryIteratorBack(mModel); }

    MemoryNetworkModel mModel;
};

TEST_F(Enumeration, WalksAnyTypeLazilyAndHandsTheIteratorBackOnce) {
    TokenDefinitionEnumerable properties(&mModel, KOSM::kSocketPropertyType);
    EXPECT_TRUE(mModel.Journal().empty());  // the enumerable itself calls nothing
    {
        auto walk = properties.GetEnumerator();
        EXPECT_EQ(Trace(mModel), "Create:3");  // the iterator is made at GetEnumerator
        ASSERT_TRUE(walk->MoveNext());
        const auto first = walk->Current();
        ASSERT_TRUE(walk->MoveNext());
        EXPECT_FALSE(walk->MoveNext());
        // After Create the number is the requested type code; after Next and Current it is the
        // iterator's number. The definition's own reads, here of id 3, happen inside Current. The
        // second property is stepped over without a Current, so nothing of it is read.
        EXPECT_EQ(Trace(mModel),
                  "Create:3 Next:0 Current:0 " + DefinitionReads(3, -1) + " Next:0 Next:0");
        EXPECT_EQ(first->Designator(), "sock.rcvbuf");
        EXPECT_EQ(first->Type(), TokenType::SocketProperty);
    }
    // Leaving the block destroyed the enumerator without a Dispose call, and that alone released
    // the iterator.
    EXPECT_EQ(mModel.Journal().back().call, Call::ReleaseDefinitionIterator);
    ExpectAllIteratorsBack();
}

TEST_F(Enumeration, FieldsComeOutUnqualifiedUnscopedAndUndeduplicated) {
    EXPECT_EQ(Walk(KOSM::kProtocolFieldType), (std::vector<std::string>{"port", "port"}));
    {
        // The enumerator is confined to this block because the check at the end of the test
        // expects its iterator to be back.
        TokenDefinitionEnumerator walk(&mModel, KOSM::kProtocolFieldType);
        ASSERT_TRUE(walk.MoveNext());
        EXPECT_EQ(walk.Current()->Scope(), nullptr);
    }

    TokenManager manager(&mModel);
    // The same field gets its protocol's prefix when found through the manager; the raw walk above
    // gave plain "port".
    EXPECT_EQ(manager.FindDefinition("tcp.port")->Designator(), "tcp.port");
    ExpectAllIteratorsBack();
}

TEST_F(Enumeration, CurrentAsksTheIteratorOnEveryReadAndBuildsAFreshDefinition) {
    TokenDefinitionEnumerator walk(&mModel, KOSM::kSocketPropertyType);
    EXPECT_EQ(walk.Current(), nullptr);  // before the first MoveNext: asked, and it fails
    ASSERT_TRUE(walk.MoveNext());
    const auto once = walk.Current();
    const auto twice = walk.Current();
    ASSERT_TRUE(once && twice);
    EXPECT_NE(once, twice);
    EXPECT_EQ(once->Designator(), twice->Designator());
    EXPECT_EQ(once->DisplayName(), twice->DisplayName());
    ASSERT_TRUE(walk.MoveNext());
    ASSERT_FALSE(walk.MoveNext());
    EXPECT_EQ(walk.Current(), nullptr);  // after the end: asked again
    int asked = 0;
    for (const auto& entry : mModel.Journal()) asked += entry.call == Call::GetCurrent;
    // The four are the read before the first MoveNext, the two on the first property, and the one
    // after the end. The second property was never read, and nothing is cached between reads.
    EXPECT_EQ(asked, 4);
    walk.Dispose();
    EXPECT_EQ(once->Designator(), "sock.rcvbuf");  // definitions outlive the walk
}

TEST_F(Enumeration, CurrentGivesWhatGetCurrentDelivers) {
    // Positive and negative codes are both tried because failure means anything but success, not
    // just a negative value.
    for (const KOSM::VResult code : {1, -1, INT_MIN, 2}) {
        SCOPED_TRACE("code " + std::to_string(code));
        mModel.ClearFaults();
        // second read: success, none; third: success, nothing written; fourth and fifth: failure
        mModel.AddFault({Call::GetCurrent, Fault::kAny, 1, 0, Write::Null});
        // The third value counts calls from zero, so 1 is the second read and 2 the third.
        mModel.AddFault({Call::GetCurrent, Fault::kAny, 2, 0, Write::Nothing});
        mModel.AddFault({Call::GetCurrent, Fault::kAny, 3, code, Write::Poison});
        mModel.AddFault({Call::GetCurrent, Fault::kAny, 4, code, Write::Normal});
        TokenDefinitionEnumerator walk(&mModel, KOSM::kSocketPropertyType);
        ASSERT_TRUE(walk.MoveNext());
        EXPECT_NE(walk.Current(), nullptr);
        // Success without a usable result still gives a definition object, but one with no
        // designator and the type ProtocolField. A null Current is kept for failure.
        for (int read = 0; read < 2; ++read) {
            const auto empty = walk.Current();
            ASSERT_NE(empty, nullptr);
            EXPECT_FALSE(empty->Designator());
            EXPECT_EQ(empty->Type(), TokenType::ProtocolField);
        }
        // These two failures differ in what the call writes to its output, yet both give null: the
        // result code decides, and the output is ignored.
        EXPECT_EQ(walk.Current(), nullptr);
        EXPECT_EQ(walk.Current(), nullptr);
        EXPECT_TRUE(walk.MoveNext());  // the walk itself goes on
        walk.Dispose();
    }
    ExpectAllIteratorsBack();
}

// Next's failure codes are all alike: any of them ends the walk where it stands.
TEST_F(Enumeration, AnyFailureOfNextEndsTheSequence) {
    for (const KOSM::VResult code : {1, -1, INT_MIN, 2}) {
        SCOPED_TRACE("code " + std::to_string(code));
        mModel.ClearFaults();
        // Occurrence 1 is the second Next, so the first property comes out and "sock.sndbuf" is
        // never reached.
        mModel.AddFault({Call::Next, Fault::kAny, 1, code});
        EXPECT_EQ(Walk(KOSM::kSocketPropertyType), (std::vector<std::string>{"sock.rcvbuf"}));
    }
    ExpectAllIteratorsBack();
}

TEST_F(Enumeration, WithoutAnIteratorTheWalkIsEmptyAndDisposeCallsNothing) {
    const struct {
        const char* name;
        KOSM::INetworkModel* model;
        Fault fault;
    } kRows[] = {
        {"no model", nullptr, {Call::Reserved}},
        {"creation fails", &mModel, {Call::CreateDefinitionIterator, 3}},
        {"creation fails, writes poison",
         &mModel,
         {Call::CreateDefinitionIterator, 3, Fault::kAny, 1, Write::Poison}},
        {"creation succeeds with none",
         &mModel,
         {Call::CreateDefinitionIterator, 3, Fault::kAny, 0, Write::Null}},
    };
    for (const auto& row : kRows) {
        for (const KOSM::VResult code : {1, -1, INT_MIN, 2}) {
            SCOPED_TRACE(std::string(row.name) + ", code " + std::to_string(code));
            mModel.ClearFaults();
            Fault fault = row.fault;
            // Only failing rows take the loop's code. The last row must keep its success result,
            // or it would turn into another failed creation.
            if (fault.result != KOSM::kSuccess) fault.result = code;
            mModel.AddFault(fault);
            mModel.ClearJournal();
            TokenDefinitionEnumerator walk(row.model, KOSM::kSocketPropertyType);
            EXPECT_FALSE(walk.MoveNext());
            EXPECT_EQ(walk.Current(), nullptr);
            walk.Reset();
            walk.Dispose();
            // With a model, the creation attempt is the sole call: MoveNext, Current, Reset and
            // Dispose send nothing on when there is no iterator. This also shows that a poisoned
            // output is not used.
            EXPECT_EQ(Trace(mModel), row.model ? "Create:3" : "");
        }
    }
    EXPECT_EQ(mModel.IteratorsCreated(), 0u);
    EXPECT_TRUE(mModel.Violations().empty());
}

TEST_F(Enumeration, EmptyTypeStillHandsItsIteratorBack) {
    EXPECT_TRUE(Walk(KOSM::kPacketTypeType).empty());
    // The model does create an iterator for a type with no definitions, so it has to be released
    // like any other.
    EXPECT_EQ(mModel.IteratorsCreated(), 1u);
    ExpectAllIteratorsBack();
}

TEST_F(Enumeration, ResetDoesNothingAndDisposeReleasesOnce) {
    TokenDefinitionEnumerator walk(&mModel, KOSM::kSocketPropertyType);
    ASSERT_TRUE(walk.MoveNext());
    walk.Reset();
    ASSERT_TRUE(walk.MoveNext());
    // Had Reset rewound the walk, this would be "sock.rcvbuf" again.
    EXPECT_EQ(walk.Current()->Designator(), "sock.sndbuf");
    walk.Dispose();
    walk.Dispose();
    EXPECT_FALSE(walk.MoveNext());
    EXPECT_EQ(walk.Current(), nullptr);
    EXPECT_EQ(mModel.IteratorsReleased(), 1u);
    ExpectAllIteratorsBack();
}

TEST_F(Enumeration, MovedFromEnumeratorIsEmptyAndOnlyTheOwnerReleases) {
    TokenDefinitionEnumerator first(&mModel, KOSM::kSocketPropertyType);
    TokenDefinitionEnumerator second(std::move(first));
    // The source of a move is left without an iterator, so its MoveNext fails and its Dispose
    // below releases nothing.
    EXPECT_FALSE(first.MoveNext());
    first.Dispose();
    EXPECT_EQ(mModel.IteratorsReleased(), 0u);
    TokenDefinitionEnumerator third(&mModel, KOSM::kProtocolType);
    third = std::move(second);  // third's own iterator goes back now
    EXPECT_EQ(mModel.IteratorsReleased(), 1u);
    // The iterator taken over has not been advanced yet, so this step reaches the first property.
    EXPECT_TRUE(third.MoveNext());
    EXPECT_EQ(third.Current()->Designator(), "sock.rcvbuf");
    auto& alias = third;  // a self-move keeps the iterator
    third = std::move(alias);
    EXPECT_TRUE(third.MoveNext());
    EXPECT_EQ(third.Current()->Designator(), "sock.sndbuf");
    EXPECT_EQ(mModel.IteratorsReleased(), 1u);
    third.Dispose();
    ExpectAllIteratorsBack();
}

TEST_F(Enumeration, TwoEnumeratorsWalkIndependently) {
    TokenDefinitionEnumerable properties(&mModel, KOSM::kSocketPropertyType);
    auto a = properties.GetEnumerator();
    auto b = properties.GetEnumerator();
    ASSERT_TRUE(a->MoveNext() && a->MoveNext());
    ASSERT_TRUE(b->MoveNext());
    EXPECT_EQ(a->Current()->Designator(), "sock.sndbuf");
    EXPECT_EQ(b->Current()->Designator(), "sock.rcvbuf");
    a->Dispose();
    // Iterators are numbered in order of creation: a holds 0 and b holds 1.
    EXPECT_EQ(mModel.Journal().back().target, 0);  // a's own iterator
    EXPECT_TRUE(b->MoveNext());
    // Destroying b returns its iterator; without this the check below would find it still out.
    b.reset();
    ExpectAllIteratorsBack();
}

TEST_F(Enumeration, TypeCodesOutsideTheKnownOnesReachTheModelUnchanged) {
    const int odd = 77;
    mModel.Add(odd, {"odd.one"});
    EXPECT_EQ(Walk(odd), (std::vector<std::string>{"odd.one"}));
    EXPECT_EQ(Walk(-5), (std::vector<std::string>{}));
    EXPECT_EQ(mModel.Journal().front().target, odd);
    ExpectAllIteratorsBack();
}

TEST_F(Enumeration, UntypedFormsBehaveAsTheTypedOnes) {
    HDIP_NEEDS_ALLOCATION_HOOK();
    TokenDefinitionEnumerable properties(&mModel, KOSM::kSocketPropertyType);
    auto untyped = properties.GetEnumerator2();
    ASSERT_TRUE(untyped->MoveNext());
    // Taken after MoveNext, so that the growth measured below comes from Current2 alone.
    const std::ptrdiff_t live = testing_support::LiveAllocations();
    const auto object = untyped->Current2();
    ASSERT_NE(object, nullptr);
    EXPECT_GT(testing_support::LiveAllocations(), live);  // the reference owns its definition
    // The cast is unchecked and relies on the untyped reference really pointing to a
    // TokenDefinition.
    EXPECT_EQ(static_cast<TokenDefinition*>(object.get())->Designator(), "sock.rcvbuf");
    untyped->Dispose();
    untyped->Dispose();
    EXPECT_EQ(mModel.IteratorsReleased(), 1u);
    ExpectAllIteratorsBack();
}

TEST_F(Enumeration, RangeForOverEverySequenceOfTheLibrary) {
    TokenManager manager(&mModel);
    const auto protocols = manager.Protocols();
    const auto fields = manager.Definitions();
    std::vector<std::string> seen;
    for (const auto& protocol : *protocols) seen.push_back(*protocol->Designator());
    for (const auto& field : *fields) seen.push_back(*field->Designator());
    // Dereferencing begin() needs at least one field, which the fixture provides. This field has
    // no values, so the loop below adds nothing to the result.
    const auto values = (*fields->begin())->Values();
    for (const auto& value : *values) seen.push_back(*value->Designator());
    EXPECT_EQ(seen, (std::vector<std::string>{"tcp", "tcp.port"}));
    // Listings of complete caches are walked in place, with no copy of the cache.
    EXPECT_EQ(protocols->Contiguous().data(), manager.Protocols()->Contiguous().data());
    EXPECT_EQ(protocols->Contiguous().size(), 1u);

    // A loop left early disposes its enumerator at once.
    TokenDefinitionEnumerable properties(&mModel, KOSM::kSocketPropertyType);
    for (const auto& property : properties) {
        EXPECT_EQ(property->Designator(), "sock.rcvbuf");
        break;
    }
    // This covers the abandoned loop above as well as the iterators the manager used, though the
    // manager itself is still alive.
    ExpectAllIteratorsBack();
}

}  // namespace
