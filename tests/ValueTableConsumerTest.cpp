/*
 * Drives the consumer as native code does, handing it value records one at a time, and reads back
 * the list it builds. The list is shared: a pointer taken early sees later additions and stays
 * valid after the consumer is gone. Records are copied on arrival, so the caller may reuse their
 * memory. Failure is reported through the result code, and a failed add leaves the list unchanged.
 */
#include "values/VValueTableConsumer.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "FailingAllocation.h"
#include "Fixture.h"
#include "MemoryNetworkModel.h"

namespace {

using namespace testing_support;
using memorymodel::ValueSpec;

static_assert(std::is_base_of_v<KOSM::IValueTableDefinition, VValueTableConsumer>);
static_assert(!std::is_copy_constructible_v<VValueTableConsumer>);

// The marker keeps an absent designator distinct from an empty one, which would otherwise look the
// same in a comparison.
std::vector<std::string> DesignatorsOf(const VValueTableConsumer::ValueList& list) {
    std::vector<std::string> out;
    for (const auto& value : list) out.push_back(value->Designator().value_or("<absent>"));
    return out;
}

TEST(ValueTableConsumer, StartsEmptyAndAlwaysHandsOutTheSameList) {
    VValueTableConsumer consumer;
    const auto list = consumer.GetValueDefinitions();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());
    // Compares the shared pointers and not the contents: both calls must give the same list
    // object.
    EXPECT_EQ(list, consumer.GetValueDefinitions());
    // A null record counts as success but adds nothing.
    EXPECT_EQ(consumer.AddValueDefinition(nullptr), KOSM::kSuccess);
    EXPECT_TRUE(list->empty());
}

TEST(ValueTableConsumer, KeepsEveryRecordInOrderAfterTheNativeSideScribblesOverIt) {
    MemoryNetworkModel model;
    const int tcpFlags = model.AddField(-1, "tcp.flags");
    model.SetValues(tcpFlags, {
                                  {"SYN", 2, "\x02"},
                                  {"ACK", 2, "\x10"},
                                  {"ACK", 2, "\x10"},  // duplicates are kept
                                  {std::nullopt, 42, "\xFF\xFF\xFF\xFF"},
                                  {"wide", 1, "\x01\x02\x03\x04\x05"},
                              });
    VValueTableConsumer consumer;
    const auto earlier = consumer.GetValueDefinitions();  // taken before the values arrive
    KOSM::IValueTableDefinition& sink = consumer;         // how native code sees the consumer

    // One result is expected per record, so the unmapped format 42 and the five-byte value must
    // also be accepted.
    EXPECT_EQ(model.ReportValueTable(tcpFlags, sink),
              (std::vector<KOSM::VResult>(5, KOSM::kSuccess)));

    // The fourth record has no designator and shows up as an empty string, not as "<absent>".
    EXPECT_EQ(DesignatorsOf(*earlier), (std::vector<std::string>{"SYN", "ACK", "ACK", "", "wide"}));
    const auto& values = *earlier;
    EXPECT_EQ(values[0]->ValueAsInt(), 2);
    EXPECT_EQ(values[0]->Format(), TokenFormat::Hexadecimal);
    EXPECT_EQ(values[1]->ValueAsInt(), 16);
    // The elements are pointers, so this checks that equal records become two separate objects and
    // are not merged.
    EXPECT_NE(values[1], values[2]);
    EXPECT_EQ(values[3]->ValueAsInt(), -1);
    EXPECT_EQ(values[3]->Format(), TokenFormat::Default);
    EXPECT_EQ(values[4]->ValueAsInt(), 0);  // wider than four bytes: added, value dropped
}

// The inner scope destroys the consumer while the shared pointer still holds the list. Both the
// address and the contents must be the same afterwards.
TEST(ValueTableConsumer, ListOutlivesTheConsumer) {
    VValueTableConsumer::ValueList* raw = nullptr;
    std::shared_ptr<VValueTableConsumer::ValueList> kept;
    {
        VValueTableConsumer consumer;
        const char* text = "kept";
        KOSM::VValueDefinition record{};
        record.designator = text;
        consumer.AddValueDefinition(&record);
        kept = consumer.GetValueDefinitions();
        raw = kept.get();
    }
    EXPECT_EQ(kept.get(), raw);
    EXPECT_EQ(DesignatorsOf(*kept), (std::vector<std::string>{"kept"}));
}

TEST(ValueTableConsumer, OutOfMemoryIsReportedToTheNativeCallerAndLeavesTheListAsItWas) {
    VValueTableConsumer consumer;
    const auto list = consumer.GetValueDefinitions();
    std::string text(64, 'v');  // long enough to need its own allocation
    KOSM::VValueDefinition record{};
    record.designator = text.c_str();
    std::size_t added = 0;
    const std::size_t failures = testing_support::SweepAllocationFailures([&] {
        // Read afresh on each run, since the sweep calls this body repeatedly on the same consumer
        // and list.
        const std::size_t before = list->size();
        const KOSM::VResult result = consumer.AddValueDefinition(&record);
        if (result == KOSM::kSuccess) {
            ++added;
            EXPECT_EQ(list->size(), before + 1);
        } else {
            EXPECT_EQ(result, VValueTableConsumer::kOutOfMemory);
            // A failure at any point, even after the definition has been built, must not leave a
            // partial entry behind.
            EXPECT_EQ(list->size(), before);
        }
    });
    EXPECT_GE(failures, 2u);  // the definition, its text and the list's growth can each fail
    // Exactly one run gets through, so the failed attempts before it added nothing that would show
    // up here.
    EXPECT_EQ(added, 1u);
    EXPECT_EQ(list->back()->Designator(), text);
}

}  // namespace
