#include "catalogue/TokenDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "Fixture.h"
#include "MemoryNetworkModel.h"
#include "Trace.h"
#include "catalogue/TokenManager.h"
#include "values/TokenValueDefinition.h"

namespace {

using namespace testing_support;

TEST(TokenDefinition, WithoutNativeDefinitionKeepsEveryDefault) {
    const TokenDefinition definition(nullptr, nullptr);
    EXPECT_FALSE(definition.Designator());
    EXPECT_FALSE(definition.DisplayName());
    EXPECT_EQ(definition.Description(), "");
    EXPECT_EQ(definition.Type(), TokenType::ProtocolField);
    EXPECT_EQ(definition.Format(), TokenFormat::Default);
    EXPECT_EQ(definition.Scope(), nullptr);
    const auto values = definition.Values();
    ASSERT_NE(values, nullptr);
    EXPECT_FALSE(values->GetEnumerator()->MoveNext());
}

// Hosts store and compare TokenType by its numbers (Protocol 0 to PacketType 3), so the table
// states numbers, not enumerators.
TEST(TokenDefinition, MapsNativeTypeCodesToTheTokenTypeNumbers) {
    // Codes 1 to 4 map to the code minus 1; the other codes listed fall back to 1, ProtocolField.
    // The int limits catch a mapping that subtracts before it checks the range, as INT_MIN - 1
    // overflows.
    const struct {
        KOSM::VTokenType code;
        std::int32_t expected;
    } kRows[] = {
        {1, 0}, {2, 1}, {3, 2}, {4, 3}, {0, 1}, {5, 1}, {-1, 1}, {INT_MIN, 1}, {INT_MAX, 1},
    };
    for (const auto& row : kRows) {
        EXPECT_EQ(static_cast<std::int32_t>(TokenDefinition::GetTokenType(row.code)), row.expected)
            << "code " << row.code;
    }
    EXPECT_EQ(static_cast<std::int32_t>(TokenType::Protocol), 0);
    EXPECT_EQ(static_cast<std::int32_t>(TokenType::ProtocolField), 1);
    EXPECT_EQ(static_cast<std::int32_t>(TokenType::SocketProperty), 2);
    EXPECT_EQ(static_cast<std::int32_t>(TokenType::PacketType), 3);
    EXPECT_EQ(static_cast<std::int32_t>(TokenDefinition(nullptr, nullptr).Type()), 1);
}

TEST(TokenDefinition, MapsNativeFormatCodes) {
    // Codes 0 to 6 map to the code plus 3, while 7 and 8 give 2 and 1. The codes listed outside 0
    // to 8 give 0. So code 4 gives 7 and code 9 gives 0.
    const struct {
        KOSM::VTokenFormat code;
        int expected;
    } kRows[] = {
        {0, 3}, {1, 4}, {2, 5}, {3, 6},  {4, 7},       {5, 8},       {6, 9},
        {7, 2}, {8, 1}, {9, 0}, {-1, 0}, {INT_MIN, 0}, {INT_MAX, 0},
    };
    for (const auto& row : kRows) {
        EXPECT_EQ(static_cast<int>(TokenDefinition::GetTokenFormat(row.code)), row.expected)
            << "code " << row.code;
    }
}

TEST(TokenDefinition, ReadsEverythingOnceInOrderAndKeepsNoScopeWithoutManager) {
    MemoryNetworkModel model;
    const int tcp = model.AddProtocol("tcp", "Transmission Control Protocol");
    const int port = model.AddField(tcp, "port", "Port", 1);
    model.ClearJournal();

    const TokenDefinition definition(nullptr, model.Native(port));

    // The trace is compared before the accessors are called, so it shows the constructor's reads
    // alone; a read that is added, repeated or moved fails here even if the values stay right.
    EXPECT_EQ(testing_support::Trace(model), testing_support::DefinitionReads(port, tcp));
    EXPECT_EQ(definition.Designator(), "port");
    EXPECT_EQ(definition.DisplayName(), "Port");
    EXPECT_EQ(definition.Type(), TokenType::ProtocolField);
    EXPECT_EQ(definition.Format(), TokenFormat::Decimal);
    // Without a manager there is nothing to look the protocol up in, so the scope stays null and
    // the designator is "port", not "tcp.port".
    EXPECT_EQ(definition.Scope(), nullptr);
}

TEST(TokenDefinition, UsesOneBufferZeroedOnceForAllThreeTextReads) {
    MemoryNetworkModel model;
    const int ip = model.AddProtocol("ip");
    const int ttl = model.AddField(ip, "ttl", "Time to live");
    model.ClearJournal();

    const TokenDefinition definition(nullptr, model.Native(ttl));

    // The journal keeps what the buffer held when a text call began, so each entry shows what the
    // read before it left behind.
    std::vector<std::string> buffers;
    for (const auto& entry : model.Journal()) {
        if (!entry.bufferOnEntry.empty()) buffers.push_back(entry.bufferOnEntry);
    }
    ASSERT_EQ(buffers.size(), 3u);
    for (const auto& buffer : buffers) EXPECT_EQ(buffer.size(), KOSM::kTextCapacity);
    EXPECT_TRUE(std::all_of(buffers[0].begin(), buffers[0].end(), [](char c) { return c == 0; }));
    // The second read finds the first one's text and the third finds the second's, which shows
    // that the buffer is shared. The explicit lengths 4 and 13 take in the terminating zero, where
    // a plain literal would stop short of it.
    EXPECT_EQ(buffers[1].substr(0, 4), std::string("ttl\0", 4));  // not zeroed again
    EXPECT_EQ(buffers[2].substr(0, 13), std::string("Time to live\0", 13));
}

TEST(TokenDefinition, KeepsTextBytesAsWrittenAndReadsAtMostTheBuffer) {
    MemoryNetworkModel model;
    const std::string raw = "caf\xE9 \t x";
    const std::string longText(250, 'a');
    const int id = model.Add(KOSM::kProtocolFieldType, {raw, longText});

    const TokenDefinition definition(nullptr, model.Native(id));

    EXPECT_EQ(definition.Designator(), raw);
    // The long text leaves no terminating zero inside the buffer, so the length has to be bounded
    // by the capacity and not by a search for the zero.
    EXPECT_EQ(definition.DisplayName(), std::string(KOSM::kTextCapacity, 'a'));
}

// One native failure, or odd answer, and what the definition makes of it.
struct FailureRow {
    const char* name;
    Fault fault;
    std::optional<std::string> designator;
    std::optional<std::string> displayName;
    TokenType type;
    int format;
};

TEST(TokenDefinition, HandlesEachNativeFailure) {
    // Failed calls are treated in two ways. A text is dropped even if the buffer was written. Type
    // and format go by the code written, whatever the result: 4 gives PacketType and 7 gives
    // format 2, and with nothing written they come out as for code 0, ProtocolField and 3.
    const FailureRow kRows[] = {
        {"designator fails",
         {Call::GetDesignator, 0},
         std::nullopt,
         "Name",
         TokenType::SocketProperty,
         4},
        {"designator fails, writes anyway",
         {Call::GetDesignator, 0, Fault::kAny, 1, Write::Normal},
         std::nullopt,
         "Name",
         TokenType::SocketProperty,
         4},
        {"display name fails",
         {Call::GetDisplayName, 0},
         "sp",
         std::nullopt,
         TokenType::SocketProperty,
         4},
        {"display name fails, writes poison",
         {Call::GetDisplayName, 0, Fault::kAny, 1, Write::Poison},
         "sp",
         std::nullopt,
         TokenType::SocketProperty,
         4},
        {"type fails, writes nothing",
         {Call::GetType, 0},
         "sp",
         "Name",
         TokenType::ProtocolField,
         4},
        {"type fails, writes 4",
         {Call::GetType, 0, Fault::kAny, 1, Write::Poison, 4},
         "sp",
         "Name",
         TokenType::PacketType,
         4},
        {"format fails, writes nothing",
         {Call::GetFormat, 0},
         "sp",
         "Name",
         TokenType::SocketProperty,
         3},
        {"format fails, writes 7",
         {Call::GetFormat, 0, Fault::kAny, 1, Write::Poison, 7},
         "sp",
         "Name",
         TokenType::SocketProperty,
         2},
        {"protocol fails, writes poison",
         {Call::GetProtocol, 0, Fault::kAny, 1, Write::Poison},
         "sp",
         "Name",
         TokenType::SocketProperty,
         4},
    };
    for (const auto& row : kRows) {
        // Failure is not a matter of sign: positive codes must be handled just like negative ones.
        for (const KOSM::VResult code : {1, -1, INT_MIN, 2}) {
            SCOPED_TRACE(std::string(row.name) + ", code " + std::to_string(code));
            MemoryNetworkModel model;
            model.Add(KOSM::kSocketPropertyType, DefinitionSpec{"sp", "Name", 0, 1, -1});
            Fault fault = row.fault;
            fault.result = code;
            model.AddFault(fault);

            const TokenDefinition definition(nullptr, model.Native(0));

            EXPECT_EQ(definition.Designator(), row.designator);
            EXPECT_EQ(definition.DisplayName(), row.displayName);
            EXPECT_EQ(definition.Type(), row.type);
            EXPECT_EQ(static_cast<int>(definition.Format()), row.format);
            // Null in every row because no manager is passed; the GetProtocol row shows that its
            // failure leaves the other members alone.
            EXPECT_EQ(definition.Scope(), nullptr);
            EXPECT_TRUE(model.Violations().empty());
        }
    }
}

TEST(TokenDefinition, EmptyDesignatorIsPresent) {
    MemoryNetworkModel model;
    const int id = model.Add(KOSM::kProtocolFieldType, {"", ""});
    const TokenDefinition definition(nullptr, model.Native(id));
    // The read succeeded, so an empty text must stay distinct from the absent one that a failed
    // call leaves. ASSERT stops the test before the dereference below.
    ASSERT_TRUE(definition.Designator());
    EXPECT_EQ(*definition.Designator(), "");
    EXPECT_EQ(definition.DisplayName(), "");
}

// A manager over one protocol and one field of it. tcp is added first and port second, so their
// ids are 0 and 1, the literal ids in the fault rows below.
class ScopedDefinition : public ::testing::Test {
  protected:
    ScopedDefinition() {
        mTcp = mModel.AddProtocol("tcp", "TCP");
        mPort = mModel.AddField(mTcp, "port", "Port");
    }

    // Declared before the manager, which is given its address, so the model is built first and
    // destroyed last.
    MemoryNetworkModel mModel;
    TokenManager mManager{&mModel};
    int mTcp = 0;
    int mPort = 0;
};

TEST_F(ScopedDefinition, TakesTheManagersProtocolAsScopeAndQualifies) {
    const TokenDefinition definition(&mManager, mModel.Native(mPort));
    ASSERT_NE(definition.Scope(), nullptr);
    // The scope must be the manager's own definition, the same object and not a second one made
    // for the same protocol.
    EXPECT_EQ(definition.Scope(), mManager.FindProtocolDefinition("tcp"));
    EXPECT_EQ(definition.Designator(), "tcp.port");
}

TEST_F(ScopedDefinition, OwnDesignatorUnreadableStillQualifiesWithNothingAfterTheDot) {
    // The fault is limited to the field, so the protocol's designator still reads and the result
    // is "tcp", a dot and nothing more. Without a scope the same failure leaves the designator
    // absent.
    mModel.AddFault({Call::GetDesignator, mPort});
    const TokenDefinition definition(&mManager, mModel.Native(mPort));
    EXPECT_EQ(definition.Designator(), "tcp.");
    EXPECT_NE(definition.Scope(), nullptr);
}

TEST_F(ScopedDefinition, NoScopeWhenTheProtocolCannotBeReachedOrFound) {
    // Each row breaks one link between the field and its scope: the call that gives the protocol,
    // or the read of that protocol's designator. What a failed call writes must not be used.
    const struct {
        const char* name;
        Fault fault;
    } kRows[] = {
        {"GetProtocol fails", {Call::GetProtocol, 1}},
        {"GetProtocol gives none", {Call::GetProtocol, 1, Fault::kAny, 0, Write::Null}},
        {"protocol designator unreadable", {Call::GetDesignator, 0, 0}},
        {"protocol designator unreadable, its text written all the same",
         {Call::GetDesignator, 0, 0, 1, Write::Normal}},
        {"GetProtocol fails, the protocol written all the same",
         {Call::GetProtocol, 1, 0, 1, Write::Normal}},
    };
    for (const auto& row : kRows) {
        for (const KOSM::VResult code : {1, -1, INT_MIN, 2}) {
            SCOPED_TRACE(std::string(row.name) + ", code " + std::to_string(code));
            mModel.ClearFaults();
            Fault fault = row.fault;
            // The row where GetProtocol gives none is a successful call with a null result, so its
            // success code has to stay. The other rows take each failure code in turn.
            if (fault.result != KOSM::kSuccess) fault.result = code;
            mModel.AddFault(fault);
            const TokenDefinition definition(&mManager, mModel.Native(mPort));
            EXPECT_EQ(definition.Designator(), "port");
            EXPECT_EQ(definition.Scope(), nullptr);
        }
    }
    // The same manager resolves the scope once the faults are gone, so the failures above must not
    // be remembered in it.
    mModel.ClearFaults();
    EXPECT_NE(TokenDefinition(&mManager, mModel.Native(mPort)).Scope(), nullptr);
    // This parent can be read, but it is a socket property, so the manager has no protocol called
    // "udp" and it is the lookup that comes back empty.
    const int orphan = mModel.AddField(mModel.Add(KOSM::kSocketPropertyType, {"udp"}), "len");
    const TokenDefinition unknown(&mManager, mModel.Native(orphan));
    EXPECT_EQ(unknown.Designator(), "len");
    EXPECT_EQ(unknown.Scope(), nullptr);
}

}  // namespace
