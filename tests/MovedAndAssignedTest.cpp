// Every public object stays sound when moved from, assigned over or assigned to itself. A class
// whose move is a copy answers as before after the move; an enumerator or a range-for iterator
// that is moved from answers as an empty one; an object assigned over gives back what it held,
// once. The sanitizer run (AddressSanitizer, UndefinedBehaviorSanitizer) shows a dangling pointer
// or a null dereference here; the in-memory model shows an iterator released twice or kept.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "FilterFixture.h"
#include "Fixture.h"
#include "catalogue/DesignatorMap.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenDefinitionEnumerator.h"
#include "values/TokenValueDefinition.h"
#include "values/VValueTableConsumer.h"

namespace {

using namespace testing_support;
using Halvik::Dorrant::IP::DesignatorMap;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;
using Halvik::Dorrant::IP::TokenDefinitionEnumerator;
using Halvik::Dorrant::IP::TokenValueDefinition;

// Objects that stay where they were made: neither copied nor moved nor assigned. A manager owns
// its lock and caches in place, a map is a manager's cache, a consumer's list is shared out by
// pointer, and an enumerable is a host's handle on its model; the sequences the library hands out
// are held through std::shared_ptr and std::unique_ptr only.
template <class T>
constexpr bool kStaysInPlace =
    !std::is_copy_constructible_v<T> && !std::is_move_constructible_v<T> &&
    !std::is_copy_assignable_v<T> && !std::is_move_assignable_v<T>;
static_assert(kStaysInPlace<TokenManager>);
static_assert(kStaysInPlace<DesignatorMap>);
static_assert(kStaysInPlace<VValueTableConsumer>);
static_assert(kStaysInPlace<TokenDefinitionEnumerable>);
static_assert(kStaysInPlace<IEnumerableOf<TokenDefinition>>);

// A definition is immutable: it may be copied (a move is a copy) but never assigned over.
static_assert(std::is_copy_constructible_v<TokenDefinition>);
static_assert(!std::is_copy_assignable_v<TokenDefinition>);
static_assert(!std::is_move_assignable_v<TokenDefinition>);
// An enumerator owns a native iterator: moved, never copied.
static_assert(!std::is_copy_constructible_v<TokenDefinitionEnumerator>);
static_assert(std::is_nothrow_move_constructible_v<TokenDefinitionEnumerator>);
static_assert(std::is_nothrow_move_assignable_v<TokenDefinitionEnumerator>);

std::string Describe(const TokenDefinition& d) {
    return d.Designator().value_or("<absent>") + "|" + d.DisplayName().value_or("<absent>") + "|" +
           std::to_string(static_cast<int>(d.Type())) + "|" +
           std::to_string(static_cast<int>(d.Format())) + "|" +
           (d.Scope() ? d.Scope()->Designator().value_or("?") : "no scope");
}

std::string Describe(const TokenValueDefinition& v) {
    return v.Designator().value_or("<absent>") + "|" +
           std::to_string(static_cast<int>(v.Format())) + "|" + std::to_string(v.ValueAsInt());
}

// Moves a copy of `made` into a new object and checks that source and target both answer as
// `made` did: the classes whose move is a copy.
template <class T>
void ExpectMoveLeavesTheSourceAsItWas(const T& made, const char* name) {
    SCOPED_TRACE(name);
    const std::string before = Describe(made);
    T source(made);
    T target(std::move(source));
    EXPECT_EQ(Describe(target), before);
    EXPECT_EQ(Describe(source), before);  // NOLINT(bugprone-use-after-move): the point of it
}

TEST(MovedAndAssigned, DefinitionsAnswerAsBeforeWhenMovedFrom) {
    MemoryNetworkModel model;
    AddSmallCatalogue(model);
    TokenManager manager(&model);
    const auto port = manager.FindTokenDefinition("tcp.port");
    ASSERT_NE(port, nullptr);
    ExpectMoveLeavesTheSourceAsItWas(*port, "a scoped field");
    ExpectMoveLeavesTheSourceAsItWas(TokenDefinition(nullptr, nullptr), "a definition of nothing");

    const int value = 0x1234;
    KOSM::VValueDefinition record{};
    record.designator = "a value whose text is longer than any short-string buffer";
    record.format = 2;
    record.valueSize = 4;
    record.valueData = &value;
    ExpectMoveLeavesTheSourceAsItWas(TokenValueDefinition(&record), "a value");
    ExpectMoveLeavesTheSourceAsItWas(TokenValueDefinition(nullptr), "a value of nothing");
}

TEST(MovedAndAssigned, ValueDefinitionsAssignOverALiveOneAndOverThemselves) {
    const int one = 1, two = 2;
    KOSM::VValueDefinition first{}, second{};
    first.designator = "one: a text longer than any short-string buffer of a standard library";
    first.valueSize = 4;
    first.valueData = &one;
    second.designator = "two";
    second.format = 1;
    second.valueSize = 1;
    second.valueData = &two;
    const TokenValueDefinition a(&first), b(&second);

    TokenValueDefinition target(a);
    target = b;
    EXPECT_EQ(Describe(target), Describe(b));
    TokenValueDefinition source(a);
    target = std::move(source);
    EXPECT_EQ(Describe(target), Describe(a));
    EXPECT_EQ(Describe(source), Describe(a));  // NOLINT(bugprone-use-after-move)

    TokenValueDefinition& same = target;
    target = same;
    EXPECT_EQ(Describe(target), Describe(a));
    target = std::move(same);
    EXPECT_EQ(Describe(target), Describe(a));
}

// A model with three socket properties, walked by enumerators.
class Walks : public ::testing::Test {
  protected:
    Walks() {
        for (const char* designator : {"sock.a", "sock.b", "sock.c"})
            mModel.Add(KOSM::kSocketPropertyType, {designator});
        mModel.ClearJournal();
    }
    ~Walks() override { ExpectEveryIteratorBack(mModel); }

    static std::string Next(TokenDefinitionEnumerator& enumerator) {
        if (!enumerator.MoveNext()) return "<end>";
        const auto current = enumerator.Current();
        return current ? current->Designator().value_or("<absent>") : "<none>";
    }

    TokenDefinitionEnumerator Make() { return {&mModel, KOSM::kSocketPropertyType}; }

    MemoryNetworkModel mModel;
};

TEST_F(Walks, AMovedFromEnumeratorIsEmptyAndTheWalkGoesOnInItsTarget) {
    auto source = Make();
    EXPECT_EQ(Next(source), "sock.a");
    TokenDefinitionEnumerator target(std::move(source));
    // NOLINTBEGIN(bugprone-use-after-move): a moved-from enumerator is empty
    EXPECT_FALSE(source.MoveNext());
    EXPECT_EQ(source.Current(), nullptr);
    source.Reset();
    source.Dispose();
    // NOLINTEND(bugprone-use-after-move)
    EXPECT_EQ(mModel.IteratorsReleased(), 0u);
    EXPECT_EQ(Next(target), "sock.b");
}

TEST_F(Walks, AssigningOverALiveEnumeratorHandsItsIteratorBackOnce) {
    auto target = Make();
    auto source = Make();
    EXPECT_EQ(Next(target), "sock.a");
    EXPECT_EQ(Next(source), "sock.a");
    EXPECT_EQ(Next(source), "sock.b");
    target = std::move(source);
    EXPECT_EQ(mModel.IteratorsReleased(), 1u);
    EXPECT_EQ(Next(target), "sock.c");
    EXPECT_FALSE(source.MoveNext());  // NOLINT(bugprone-use-after-move)

    TokenDefinitionEnumerator& same = target;
    target = std::move(same);
    EXPECT_EQ(mModel.IteratorsReleased(), 1u);
    EXPECT_EQ(Next(target), "<end>");
    target.Dispose();
    EXPECT_EQ(mModel.IteratorsReleased(), 2u);
}

// Range-for's iterator, over a listing walked in place (a span) and over an enumerable walked by
// an enumerator: moved from, it stands at the end; assigned over, it gives back its walk.
TEST_F(Walks, RangeForIteratorsMoveAssignAndSelfAssignSoundly) {
    TokenManager manager(&mModel);
    auto listing = manager.Protocols();  // empty, and in place
    TokenDefinitionEnumerable properties(&mModel, KOSM::kSocketPropertyType);

    auto target = properties.begin();
    auto source = properties.begin();
    ++source;
    EXPECT_EQ(mModel.IteratorsLive(), 2u);
    target = std::move(source);
    EXPECT_EQ(mModel.IteratorsLive(), 1u);    // target's walk was handed back
    EXPECT_TRUE(source == properties.end());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ((*target)->Designator(), "sock.b");
    auto& same = target;
    target = std::move(same);
    EXPECT_EQ((*target)->Designator(), "sock.b");
    decltype(target) moved(std::move(target));
    EXPECT_TRUE(target == properties.end());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ((*moved)->Designator(), "sock.b");
    moved = listing->begin();  // over a live walk: handed back, and now at the empty span's end
    EXPECT_EQ(mModel.IteratorsLive(), 0u);
    EXPECT_TRUE(moved == listing->end());
}

// A host that moved its listing pointer away, or never got one, walks nothing instead of
// dereferencing null.
TEST(MovedAndAssigned, RangeForOverAnEmptyListingPointerWalksNothing) {
    MemoryNetworkModel model;
    AddSmallCatalogue(model);
    TokenManager manager(&model);
    auto listing = manager.Definitions();
    const auto kept = std::move(listing);
    std::vector<std::string> walked;
    for (const auto& definition : listing)  // NOLINT(bugprone-use-after-move)
        walked.push_back(*definition->Designator());
    EXPECT_TRUE(walked.empty());
    EXPECT_EQ(DesignatorsOf(kept),
              (std::vector<std::string>{"ip.ttl", "tcp.port", "tcp.flags.syn"}));
}

TEST(MovedAndAssigned, AFilterAnalyzerMovedFromAnswersOverAnEmptyCatalogue) {
    using Verdict = FilterAnalyzer::Verdict;
    FilterCatalogue catalogue;
    FilterAnalyzer analyzer = catalogue.Analyzer();
    FilterAnalyzer copy = analyzer;
    FilterAnalyzer moved = std::move(analyzer);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is tested.
    const auto empty = analyzer.Analyze("tcp.port == 80", 3);
    EXPECT_EQ(empty.verdict, Verdict::Invalid);
    EXPECT_EQ(empty.error.message,
              "Left side of \"==\" expression must be a field or function, not tcp.port.");
    EXPECT_TRUE(empty.completion.suggestions.empty());
    EXPECT_EQ(analyzer.Analyze("").verdict, Verdict::Valid);
    EXPECT_EQ(moved.Analyze("ip.proto == TCP").verdict, Verdict::Valid);
    EXPECT_EQ(copy.Analyze("ip.proto == TCP").verdict, Verdict::Valid);
    // Assigned over (the moved-from one too) and to itself, each answers as its source.
    analyzer = copy;
    EXPECT_EQ(analyzer.Analyze("ip.proto == TCP").verdict, Verdict::Valid);
    copy = std::move(moved);
    EXPECT_EQ(copy.Analyze("ip.proto == TCP").verdict, Verdict::Valid);
    auto& self = copy;
    copy = self;
    copy = std::move(self);
    EXPECT_EQ(copy.Analyze("ip.proto == TCP").verdict, Verdict::Valid);
}

}  // namespace
