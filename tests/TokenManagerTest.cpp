#include "catalogue/TokenManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "FailingAllocation.h"
#include "Fixture.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "values/VValueTableConsumer.h"

#include "MemoryNetworkModel.h"
#include "Trace.h"

namespace {

using namespace testing_support;

// A model with two protocols and three fields: ip 0, tcp 1, ip.ttl 2, tcp.port 3, tcp.flags.syn 4.
class SmallCatalogue : public ::testing::Test {
  protected:
    SmallCatalogue() { AddSmallCatalogue(mModel); }

    // Run at the end of a test, after the walks, to check that the iterators the model handed out
    // were released.
    void ExpectAllIteratorsBack() const { ExpectEveryIteratorBack(mModel); }

    MemoryNetworkModel mModel;
};

TEST_F(SmallCatalogue, MakesNoNativeCallBeforeTheFirstRequest) {
    TokenManager manager(&mModel);
    // The manager refers to the model it was given and does not copy it.
    EXPECT_EQ(&manager.GetNetworkModel(), &mModel);
    EXPECT_TRUE(mModel.Journal().empty());
}

TEST_F(SmallCatalogue, FirstLookupWalksProtocolsThenFieldsAndLaterRequestsCallNothing) {
    TokenManager manager(&mModel);
    const auto port = manager.FindDefinition("tcp.port");

    // Each entry is a call and its target. Create names the kind of definition, 1 for protocols
    // and 2 for fields; Next, Current and Release name the iterator. DefinitionReads takes the
    // definition and its protocol, -1 for none. Two protocols need three Next calls, since the
    // last one finds the end, and the first iterator is released before the second is created.
    const std::string expected =
        "Create:1 Next:0 Current:0 " + DefinitionReads(0, -1) + " Next:0 Current:0 " +
        DefinitionReads(1, -1) + " Next:0 Release:0 " + "Create:2 Next:1 Current:1 " +
        DefinitionReads(2, 0) + " Next:1 Current:1 " + DefinitionReads(3, 1) +
        " Next:1 Current:1 " + DefinitionReads(4, 1) + " Next:1 Release:1";
    EXPECT_EQ(Trace(mModel), expected);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->Designator(), "tcp.port");
    // Equal shared pointers: both routes hand out the one cached object.
    EXPECT_EQ(port, manager.FindTokenDefinition("tcp.port"));

    // Cleared so that the check below covers the later requests only, among them a lookup that
    // fails: a miss must not start another walk.
    mModel.ClearJournal();
    EXPECT_EQ(DesignatorsOf(manager.Protocols()), (std::vector<std::string>{"ip", "tcp"}));
    EXPECT_EQ(DesignatorsOf(manager.Definitions()),
              (std::vector<std::string>{"ip.ttl", "tcp.port", "tcp.flags.syn"}));
    EXPECT_EQ(manager.FindProtocolDefinition("ip")->DisplayName(), "Internet Protocol");
    EXPECT_EQ(manager.FindDefinition("nope.nope"), nullptr);
    EXPECT_TRUE(mModel.Journal().empty());
    ExpectAllIteratorsBack();
}

TEST_F(SmallCatalogue, EachRequestStartsOnlyTheWalksItNeeds) {
    {
        TokenManager manager(&mModel);
        // Listing or looking up protocols needs no fields, so one iterator serves both requests.
        manager.Protocols();
        EXPECT_EQ(mModel.IteratorsCreated(), 1u);
        manager.FindProtocolDefinition("tcp");
        EXPECT_EQ(mModel.IteratorsCreated(), 1u);
    }
    {
        TokenManager manager(&mModel);
        // The protocols come first here too, although only the fields were asked for.
        manager.Definitions();
        EXPECT_EQ(mModel.Journal()[0].call, Call::CreateDefinitionIterator);
        EXPECT_EQ(mModel.Journal()[0].target, KOSM::kProtocolType);
        // The model counts across managers: one walk by the first manager and two by this one.
        EXPECT_EQ(mModel.IteratorsCreated(), 3u);
    }
    {
        // Drops the calls of the two managers above. An absent designator is answered before any
        // walk, so the journal stays empty.
        mModel.ClearJournal();
        TokenManager manager(&mModel);
        EXPECT_EQ(manager.FindDefinition(std::nullopt), nullptr);
        EXPECT_EQ(manager.FindTokenDefinition(std::nullopt), nullptr);
        EXPECT_EQ(manager.FindProtocolDefinition(std::nullopt), nullptr);
        const char* null = nullptr;  // as absent as std::nullopt
        EXPECT_EQ(manager.FindDefinition(null), nullptr);
        EXPECT_EQ(manager.FindTokenDefinition(null), nullptr);
        EXPECT_EQ(manager.FindProtocolDefinition(null), nullptr);
        EXPECT_TRUE(mModel.Journal().empty());
    }
    ExpectAllIteratorsBack();
}

// A manager that is only read answers everything a lookup asks, first use included: its caches
// are filled as a mutable one's, once each.
TEST_F(SmallCatalogue, AConstManagerLooksUpAndListsFromItsFirstUse) {
    const TokenManager manager(&mModel);
    const auto port = manager.FindTokenDefinition(std::string("tcp.port"));
    ASSERT_NE(port, nullptr);
    // Each spelling of the text must lead to the same object, not to an equal one.
    EXPECT_EQ(manager.FindTokenDefinition(std::string_view("tcp.port")), port);
    EXPECT_EQ(manager.FindTokenDefinition(std::optional<std::string_view>("tcp.port")), port);
    EXPECT_EQ(manager.FindProtocolDefinition(std::string("tcp")), port->Scope());
    EXPECT_EQ(manager.FindProtocolDefinition(std::string_view("tcp")), port->Scope());
    EXPECT_EQ(DesignatorsOf(manager.Protocols()), (std::vector<std::string>{"ip", "tcp"}));
    EXPECT_EQ(DesignatorsOf(manager.Definitions()),
              (std::vector<std::string>{"ip.ttl", "tcp.port", "tcp.flags.syn"}));
    EXPECT_EQ(&manager.GetNetworkModel(), &mModel);
    // One walk per cache, however many requests came through the const manager.
    EXPECT_EQ(mModel.IteratorsCreated(), 2u);
    ExpectAllIteratorsBack();
}

// An absent designator finds nothing on every route, the host interface's own included, however
// it is spelled (a null pointer is never measured); the empty text is a key like any other.
TEST(TokenManager, AbsentDesignatorsFindNothingAndTheEmptyTextIsAKeyOnEveryRoute) {
    MemoryNetworkModel model;
    model.Add(KOSM::kProtocolType, {"", "empty designator"});
    model.AddProtocol("tcp");
    TokenManager manager(&model);
    // One manager seen in three ways: as itself, as const, and through the host interface. The
    // lookups must agree on all of them.
    const TokenManager& reader = manager;
    Halvik::Dorrant::IP::ITokenManager& host = manager;
    const auto key = reader.FindProtocolDefinition("");
    ASSERT_NE(key, nullptr);

    const char* null = nullptr;
    EXPECT_EQ(host.FindDefinition(null), nullptr);
    EXPECT_EQ(host.FindDefinition(nullptr), nullptr);
    EXPECT_EQ(host.FindDefinition(std::nullopt), nullptr);
    EXPECT_EQ(manager.FindDefinition(null), nullptr);
    EXPECT_EQ(reader.FindTokenDefinition(null), nullptr);
    EXPECT_EQ(reader.FindTokenDefinition(nullptr), nullptr);
    EXPECT_EQ(reader.FindProtocolDefinition(null), nullptr);

    const char* empty = "";
    EXPECT_EQ(host.FindDefinition(empty), key);
    EXPECT_EQ(host.FindDefinition(""), key);
    EXPECT_EQ(host.FindDefinition(std::string()), key);
    // A default string_view has a null data pointer but is still a present, empty text, so it
    // finds the key where a null char pointer finds nothing.
    EXPECT_EQ(host.FindDefinition(std::string_view()), key);
    EXPECT_EQ(manager.FindDefinition(empty), key);
    // The empty text does not have two parts, so after the fields the protocols are tried, and the
    // entry is found there.
    EXPECT_EQ(reader.FindTokenDefinition(empty), key);
    EXPECT_EQ(reader.FindTokenDefinition(std::string()), key);
    EXPECT_EQ(reader.FindTokenDefinition(std::string_view()), key);
    EXPECT_EQ(reader.FindProtocolDefinition(std::string()), key);
}

TEST_F(SmallCatalogue, FieldScopeIsTheListedProtocolObject) {
    TokenManager manager(&mModel);
    const auto port = manager.FindTokenDefinition("tcp.port");
    ASSERT_NE(port, nullptr);
    std::shared_ptr<TokenDefinition> listedTcp;
    const auto protocols = manager.Protocols();
    // Takes tcp from the listing and not from a lookup, so that the check below ties the field's
    // scope to the object that callers see listed.
    for (const auto& protocol : *protocols) {
        if (protocol->Designator() == "tcp") listedTcp = protocol;
    }
    EXPECT_EQ(port->Scope(), listedTcp);
    EXPECT_EQ(port->Scope()->Type(), TokenType::Protocol);
}

TEST_F(SmallCatalogue, LookupIsExactAndCaseSensitive) {
    TokenManager manager(&mModel);
    // Each text differs from "tcp.port" in one respect: letter case, a blank at either end, a byte
    // too few or too many, a part left out, or a stray dot.
    for (const char* miss : {"TCP.port", "tcp.Port", "tcp.port ", " tcp.port", "tcp.por",
                             "tcp.portx", "port", "tcp..port", ".tcp.port", "tcp.port."}) {
        EXPECT_EQ(manager.FindDefinition(miss), nullptr) << miss;
    }
    EXPECT_EQ(manager.FindProtocolDefinition("TCP"), nullptr);
    // Shows that the misses above come from the texts and not from an empty catalogue.
    EXPECT_NE(manager.FindDefinition("tcp.port"), nullptr);
}

TEST_F(SmallCatalogue, DesignatorsOfOtherThanTwoPartsTryFieldsThenProtocols) {
    // A protocol whose own designator has three parts. No field has that name, so the lookup goes
    // on to the protocols.
    mModel.AddProtocol("x.y.z");
    TokenManager manager(&mModel);
    EXPECT_EQ(manager.FindTokenDefinition("x.y.z"), manager.FindProtocolDefinition("x.y.z"));
    EXPECT_NE(manager.FindTokenDefinition("x.y.z"), nullptr);
    // Also three parts, but found among the fields.
    const auto syn = manager.FindDefinition("tcp.flags.syn");
    ASSERT_NE(syn, nullptr);
    EXPECT_EQ(syn, manager.FindTokenDefinition("tcp.flags.syn"));
    const auto tcp = manager.FindTokenDefinition("tcp");
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(tcp, manager.FindProtocolDefinition("tcp"));
    // Neither cache holds this one, so both are tried and the answer is null.
    EXPECT_EQ(manager.FindTokenDefinition("udp"), nullptr);
    EXPECT_EQ(manager.FindTokenDefinition("tcp.flags.fin"), nullptr);
}

TEST(TokenManager, OnePartDesignatorPrefersTheFieldOfThatName) {
    MemoryNetworkModel model;
    model.AddProtocol("eth");
    const int field = model.AddField(-1, "eth", "an unscoped field");  // no protocol: stays "eth"
    TokenManager manager(&model);
    const auto found = manager.FindTokenDefinition("eth");
    ASSERT_NE(found, nullptr);
    // The display name tells the two apart, since both have the designator "eth". The protocol can
    // still be reached through FindProtocolDefinition.
    EXPECT_EQ(found->DisplayName(), model.Spec(field).displayName);
    EXPECT_NE(found, manager.FindProtocolDefinition("eth"));
}

TEST(TokenManager, FirstDefinitionWithADesignatorWinsAndUnnamedOnesAreLeftOut) {
    MemoryNetworkModel model;
    model.AddProtocol("a", "first a");
    model.AddProtocol("b");
    model.AddProtocol("a", "second a");
    // Without a designator there is no key to enter it under, so it is not listed. The empty text
    // in the next entry is a valid key and is.
    model.Add(KOSM::kProtocolType, {std::nullopt, "no designator"});
    model.Add(KOSM::kProtocolType, {"", "empty designator"});
    // The kind of walk decides which cache an entry goes into; the type it reports is kept as it
    // is.
    model.Add(KOSM::kProtocolType, {"c", "reports a field type", KOSM::kProtocolFieldType});
    TokenManager manager(&model);

    // Six protocols are added and four listed, in the order of their first appearance: the second
    // "a" and the one without a designator are missing.
    EXPECT_EQ(DesignatorsOf(manager.Protocols()), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(manager.FindProtocolDefinition("a")->DisplayName(), "first a");
    EXPECT_EQ(manager.FindProtocolDefinition("")->DisplayName(), "empty designator");
    EXPECT_EQ(manager.FindTokenDefinition("")->DisplayName(), "empty designator");
    EXPECT_EQ(manager.FindProtocolDefinition("c")->Type(), TokenType::ProtocolField);
    EXPECT_EQ(model.IteratorsLive(), 0u);
}

TEST(TokenManager, ProtocolWalkScopesByEarlierProtocolsOnlyAndNeverWalksTwice) {
    MemoryNetworkModel model;
    model.AddProtocol("eth");                                         // 0
    model.Add(KOSM::kProtocolType, {"ip", "", 0, 0, 0});              // 1: names eth, met earlier
    model.Add(KOSM::kProtocolType, {"self", "", 0, 0, 2});            // 2: names itself
    const int later = model.Add(KOSM::kProtocolType, {"early", ""});  // 3
    model.Add(KOSM::kProtocolFieldType, {"f", "", 0, 0, 1});          // 4: field of eth.ip
    // Protocol 3 names protocol 5, which the walk meets after it.
    model.Add(KOSM::kProtocolType, {"late", ""});  // 5
    // Set afterwards because protocol 5 did not exist when protocol 3 was added.
    model.SetProtocol(later, 5);
    TokenManager manager(&model);

    // Only "ip" gets a prefix. "self" and "early" name protocols not yet entered when they are
    // read, so they stay without a scope and keep their own designators.
    EXPECT_EQ(DesignatorsOf(manager.Protocols()),
              (std::vector<std::string>{"eth", "eth.ip", "self", "early", "late"}));
    EXPECT_EQ(manager.FindProtocolDefinition("eth.ip")->Scope(),
              manager.FindProtocolDefinition("eth"));
    // Two parts name a field: a protocol qualified into two parts is found as a protocol only.
    EXPECT_EQ(manager.FindTokenDefinition("eth.ip"), nullptr);
    EXPECT_EQ(manager.FindDefinition("eth.ip"), nullptr);
    EXPECT_EQ(manager.FindProtocolDefinition("self")->Scope(), nullptr);
    EXPECT_EQ(manager.FindProtocolDefinition("early")->Scope(), nullptr);
    // A field names its protocol by the protocol's own designator ("ip"), which is not a key.
    EXPECT_EQ(DesignatorsOf(manager.Definitions()), (std::vector<std::string>{"f"}));
    // One walk each for protocols and fields: a scope that cannot be resolved does not start
    // another.
    EXPECT_EQ(model.IteratorsCreated(), 2u);
    EXPECT_EQ(model.IteratorsLive(), 0u);
}

TEST(TokenManager, FieldOfAnUnknownProtocolKeepsItsOwnDesignator) {
    MemoryNetworkModel model;
    // A socket property appears in neither walk, so the field's protocol is not among those listed
    // and the field gets no prefix.
    const int udp = model.Add(KOSM::kSocketPropertyType, {"udp"});
    model.AddField(udp, "length");
    TokenManager manager(&model);
    const auto length = manager.FindTokenDefinition("length");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->Scope(), nullptr);
    EXPECT_EQ(manager.FindDefinition("udp.length"), nullptr);
}

// One native failure during the walks, and the listings that result.
struct WalkFailureRow {
    const char* name;
    // Names the call, its target and which of its occurrences is hit, counted from 0, and then the
    // result and what the call writes.
    Fault fault;
    // The designators expected after the fault, in listing order.
    std::vector<std::string> protocols;
    std::vector<std::string> fields;
    // An iterator that could not be delivered does not count, so a failed creation leaves 1 here
    // instead of 2.
    std::size_t iteratorsCreated;
};

// The place of a failure decides how much is lost. A failed creation loses a whole listing, a
// failed Next ends the walk and loses what follows, and a failed GetCurrent loses a single
// element. A failed release loses nothing.
TEST_F(SmallCatalogue, EachWalkFailureShowsAsMissingEntries) {
    const std::vector<std::string> all{"ip", "tcp"};
    // The full list, for a fault that costs no entry. Where protocols are missing, the fields stay
    // listed but without scope or prefix: "ip.ttl" becomes "ttl".
    const std::vector<std::string> fields{"ip.ttl", "tcp.port", "tcp.flags.syn"};
    // "Third Next fails" hits iterator 1, the field walk, at occurrence 2: ip.ttl and tcp.port are
    // already entered and tcp.flags.syn is lost. The designator of definition 0 is read in the
    // protocol walk at occurrence 0, and again at occurrence 1 for the field that names it.
    // Failing the first drops "ip" from the protocols; failing the second keeps it listed, and
    // only "ttl" loses its prefix. A field whose own designator is unreadable keeps the prefix, as
    // "tcp.".
    const WalkFailureRow kRows[] = {
        {"protocol iterator not created",
         {Call::CreateDefinitionIterator, 1},
         {},
         {"ttl", "port", "flags.syn"},
         1},
        {"not created, poison written",
         {Call::CreateDefinitionIterator, 2, Fault::kAny, 1, Write::Poison},
         all,
         {},
         1},
        {"created as success with none",
         {Call::CreateDefinitionIterator, 2, Fault::kAny, 0, Write::Null},
         all,
         {},
         1},
        {"first Next fails", {Call::Next, 0, 0}, {}, {"ttl", "port", "flags.syn"}, 2},
        {"third Next fails", {Call::Next, 1, 2}, all, {"ip.ttl", "tcp.port"}, 2},
        {"one GetCurrent fails", {Call::GetCurrent, 1, 1}, all, {"ip.ttl", "tcp.flags.syn"}, 2},
        {"GetCurrent fails, poison written",
         {Call::GetCurrent, 1, 0, 1, Write::Poison},
         all,
         {"tcp.port", "tcp.flags.syn"},
         2},
        {"GetCurrent succeeds with none",
         {Call::GetCurrent, 1, 0, 0, Write::Null},
         all,
         {"tcp.port", "tcp.flags.syn"},
         2},
        {"GetCurrent succeeds without writing",
         {Call::GetCurrent, 1, 1, 0, Write::Nothing},
         all,
         {"ip.ttl", "tcp.flags.syn"},
         2},
        {"a designator unreadable",
         {Call::GetDesignator, 3, 0},
         all,
         {"ip.ttl", "tcp.", "tcp.flags.syn"},
         2},
        {"a protocol unreadable",
         {Call::GetDesignator, 0, 0},
         {"tcp"},
         {"ttl", "tcp.port", "tcp.flags.syn"},
         2},
        {"a field's protocol unreadable, its text written all the same",
         {Call::GetDesignator, 0, 1, 1, Write::Normal},
         all,
         {"ttl", "tcp.port", "tcp.flags.syn"},
         2},
        {"release fails", {Call::ReleaseDefinitionIterator, Fault::kAny}, all, fields, 2},
    };
    // Any result but 0 is a failure: every row is run with several failure codes.
    for (const auto& row : kRows) {
        for (const KOSM::VResult code : {1, -1, INT_MIN, 2, INT_MAX}) {
            SCOPED_TRACE(std::string(row.name) + ", code " + std::to_string(code));
            // A new model for each code, because faults, iterator numbers and counts belong to the
            // model.
            MemoryNetworkModel model;
            model.AddProtocol("ip");
            model.AddProtocol("tcp");
            // The first argument is the id of the protocol, given in the order of adding: 0 is ip
            // and 1 is tcp.
            model.AddField(0, "ttl");
            model.AddField(1, "port");
            model.AddField(1, "flags.syn");
            Fault fault = row.fault;
            // Rows that report success keep their 0. With a failure code they would no longer test
            // a call that succeeds and delivers nothing.
            if (fault.result != KOSM::kSuccess) fault.result = code;
            model.AddFault(fault);
            {
                TokenManager manager(&model);
                // The fields are asked for first, so that this one request starts both walks. The
                // protocols below then come from the cache, even if their walk failed.
                EXPECT_EQ(DesignatorsOf(manager.Definitions()), row.fields);
                EXPECT_EQ(DesignatorsOf(manager.Protocols()), row.protocols);
                manager.FindDefinition("tcp.port");  // answered from the caches: no new walk
            }
            // Checked once the manager is gone, so its destruction is covered as well.
            EXPECT_EQ(model.IteratorsCreated(), row.iteratorsCreated);
            EXPECT_EQ(model.IteratorsLive(), 0u);
            // The message is evaluated only when the check fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(model.Violations().empty()) << model.Violations().front();
        }
    }
}

TEST(TokenManager, WithoutAModelFindsNothingAndListsNothing) {
    TokenManager manager(nullptr);
    EXPECT_EQ(manager.FindDefinition("tcp.port"), nullptr);
    EXPECT_EQ(manager.FindTokenDefinition("tcp"), nullptr);
    EXPECT_EQ(manager.FindProtocolDefinition("tcp"), nullptr);
    EXPECT_EQ(manager.FindTokenDefinition(""), nullptr);
    EXPECT_EQ(manager.FindProtocolDefinition(""), nullptr);
    EXPECT_TRUE(DesignatorsOf(manager.Protocols()).empty());
    EXPECT_TRUE(DesignatorsOf(manager.Definitions()).empty());

    // The stand-in model is empty: it refuses every iterator and writes nothing.
    KOSM::INetworkModel& model = manager.GetNetworkModel();
    // Starts as null so that the check after the refused call shows that nothing was written.
    KOSM::IDefinitionIterator* iterator = nullptr;
    EXPECT_NE(model.CreateDefinitionIterator(0, KOSM::kProtocolType, &iterator), KOSM::kSuccess);
    EXPECT_EQ(iterator, nullptr);
    // The address outlives the temporary manager because the manager does not own this model.
    EXPECT_EQ(&TokenManager(nullptr).GetNetworkModel(), &model);

    // One model for the process: every thread's manager without a model refers to it, and it
    // outlives the thread that first asked for it.
    KOSM::INetworkModel* fromAnotherThread = nullptr;
    // Joined at once, so the pointer is written and the thread has ended before the model is used
    // below.
    std::thread([&] { fromAnotherThread = &TokenManager(nullptr).GetNetworkModel(); }).join();
    EXPECT_EQ(fromAnotherThread, &model);
    EXPECT_NE(fromAnotherThread->CreateDefinitionIterator(0, KOSM::kProtocolType, &iterator),
              KOSM::kSuccess);
}

TEST_F(SmallCatalogue, DefinitionsAndListingsOutliveTheManager) {
    std::shared_ptr<TokenDefinition> port;
    std::shared_ptr<IEnumerableOf<TokenDefinition>> protocols;
    std::shared_ptr<IEnumerableOf<TokenDefinition>> fields;
    {
        // The block ends the manager's life while the field and both listings are still held
        // outside it.
        TokenManager manager(&mModel);
        port = manager.FindTokenDefinition("tcp.port");
        protocols = manager.Protocols();
        fields = manager.Definitions();
    }
    ASSERT_NE(port, nullptr);
    // The field keeps its protocol alive through its scope.
    EXPECT_EQ(port->Scope()->Designator(), "tcp");
    EXPECT_EQ(DesignatorsOf(protocols), (std::vector<std::string>{"ip", "tcp"}));
    EXPECT_EQ(DesignatorsOf(fields),
              (std::vector<std::string>{"ip.ttl", "tcp.port", "tcp.flags.syn"}));
    // A new enumerator stands before the first entry, so MoveNext must come before Current.
    auto walk = fields->GetEnumerator();
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_EQ(walk->Current()->Designator(), "ip.ttl");
}

TEST_F(SmallCatalogue, OutOfMemoryInAWalkHandsTheIteratorBackAndALaterRequestWalksAgain) {
    TokenManager manager(&mModel);
    // Throws at the first read of tcp.port's display name. By then the protocols are complete and
    // ip.ttl has been read, so the walk breaks off in the middle of the fields.
    mModel.AddFault({Call::GetDisplayName, 3, 0, 1, Write::Throw});
    EXPECT_THROW(manager.FindDefinition("tcp.port"), std::bad_alloc);
    // The iterator is released although the walk ended by an exception.
    EXPECT_EQ(mModel.IteratorsLive(), 0u);
    EXPECT_EQ(mModel.IteratorsCreated(), 2u);

    const auto port = manager.FindDefinition("tcp.port");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(mModel.IteratorsCreated(), 3u);  // fields walked again; protocols kept
    // Three and not four: ip.ttl, read in both walks, is listed once.
    EXPECT_EQ(DesignatorsOf(manager.Definitions()).size(), 3u);
    ExpectAllIteratorsBack();
}

// A GetCurrent that reports success but delivers nothing gives nothing to read: the walk makes
// no definition read for that element (in particular none of the element before) and moves on.
TEST_F(SmallCatalogue, AGetCurrentThatSucceedsWithoutWritingReadsNoDefinition) {
    mModel.AddFault({Call::GetCurrent, 1, 1, 0, Write::Nothing});
    TokenManager manager(&mModel);
    // Walks the protocols ahead, so that the journal cleared below will hold the field walk alone.
    manager.Protocols();
    mModel.ClearJournal();
    EXPECT_EQ(DesignatorsOf(manager.Definitions()),
              (std::vector<std::string>{"ip.ttl", "tcp.flags.syn"}));
    // The second Current is followed directly by Next, without the reads of definition 3.
    EXPECT_EQ(Trace(mModel), "Create:2 Next:1 Current:1 " + DefinitionReads(2, 0) +
                                 " Next:1 Current:1 Next:1 Current:1 " + DefinitionReads(4, 1) +
                                 " Next:1 Release:1");
    ExpectAllIteratorsBack();
}

// Every object the library makes (definitions with their texts and scopes, caches, listings,
// enumerators, value lists) is freed once its last holder lets go, also for protocols that name
// themselves or each other.
TEST(TokenManager, NothingOutlivesItsLastHolder) {
    // Taken before the model exists, so that the comparison at the end covers the model's own
    // allocations too.
    const std::ptrdiff_t live = testing_support::LiveAllocations();
    {
        MemoryNetworkModel model;  // inside too: it owns the iterators it made until it goes
        model.SetJournaling(false);
        const int eth = model.AddProtocol("eth", "Ethernet");
        const int ip = model.Add(KOSM::kProtocolType, {"ip", "IP", 0, 0, eth});
        // Its id is 2, so it names itself. A definition holding itself as its scope would never be
        // freed.
        model.Add(KOSM::kProtocolType, {"self", "names itself", 0, 0, 2});
        // Texts this long do not fit into a std::string itself and need an allocation of their
        // own, which has to be freed as well.
        model.AddField(ip, "ttl", std::string(150, 't'));
        model.AddField(eth, "src", "Source");
        model.AddField(-1, "loose");
        const int flags = model.Add(KOSM::kSocketPropertyType, {"sock.flags", "Flags"});
        model.SetValues(flags, {{"SYN", 2, "\x02"}, {std::string(300, 'v'), 1, "\x01\x02"}});

        Halvik::Dorrant::IP::TokenManager manager(&model);
        const auto src = manager.FindTokenDefinition("eth.src");
        const auto fields = manager.Definitions();
        const auto protocols = manager.Protocols();
        std::size_t seen = 0;
        // Counts eth.src alone. ttl names its protocol as "ip", which is listed as "eth.ip", so it
        // stays without a scope, and "loose" has no protocol.
        for (const auto& field : *fields) seen += field->Scope() ? 1 : 0;
        // Reads the socket properties straight from the model, since the manager lists only
        // protocols and fields.
        Halvik::Dorrant::IP::TokenDefinitionEnumerable properties(&model,
                                                                  KOSM::kSocketPropertyType);
        for (const auto& property : properties) seen += property->Values() ? 1 : 0;
        VValueTableConsumer consumer;
        model.ReportValueTable(flags, consumer);
        seen += consumer.GetValueDefinitions()->size();
        EXPECT_EQ(seen, 4u);  // eth.src; one property; two values
        EXPECT_NE(src, nullptr);
    }
    // All holders are destroyed at the end of the block, so the count must be back at its starting
    // value.
    EXPECT_EQ(testing_support::LiveAllocations(), live);
}

// A listing taken by a re-entrant call while its cache is being walked (here by the model, from
// inside a native call) is a live view: it shows the entries entered so far, and all of them once
// the walk is done. So does an enumerator taken then, walked later, before and after Reset, and
// one walked to its end then: its MoveNext goes on with the entries entered after. Either cache's
// walk runs once: the re-entrant request is answered from the cache being filled.
TEST_F(SmallCatalogue, AListingTakenDuringTheWalkShowsTheCacheAsItFills) {
    struct Case {
        int target;  // the definition whose display name is being read
        std::shared_ptr<IEnumerableOf<TokenDefinition>> (TokenManager::*list)() const;
        std::vector<std::string> before;
        std::vector<std::string> all;
    };
    const Case cases[] = {
        {1, &TokenManager::Protocols, {"ip"}, {"ip", "tcp"}},
        {3, &TokenManager::Definitions, {"ip.ttl"}, {"ip.ttl", "tcp.port", "tcp.flags.syn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto walksBefore = mModel.IteratorsCreated();
        TokenManager manager(&mModel);
        std::shared_ptr<IEnumerableOf<TokenDefinition>> early;
        std::unique_ptr<Halvik::Dorrant::IP::IEnumeratorOf<TokenDefinition>> enumerator;
        std::unique_ptr<Halvik::Dorrant::IP::IEnumeratorOf<TokenDefinition>> ended;
        std::vector<std::string> seenDuringWalk, endedDuringWalk;
        mModel.SetCallHook([&](Call call, int target) {
            if (call != Call::GetDisplayName || target != c.target || early) return;
            early = (manager.*c.list)();
            enumerator = early->GetEnumerator();
            seenDuringWalk = DesignatorsOf(early);
            ended = early->GetEnumerator();
            while (ended->MoveNext()) endedDuringWalk.push_back(*ended->Current()->Designator());
            // Its entries do not stand still yet (the cache is still growing): no span of them.
            EXPECT_TRUE(early->Contiguous().empty());
        });
        EXPECT_EQ(DesignatorsOf((manager.*c.list)()), c.all);
        mModel.SetCallHook({});
        ASSERT_NE(early, nullptr);
        EXPECT_EQ(seenDuringWalk, c.before);
        EXPECT_EQ(endedDuringWalk, c.before);
        ASSERT_NE(ended, nullptr);
        std::vector<std::string> endedThenAll = endedDuringWalk;
        while (ended->MoveNext()) endedThenAll.push_back(*ended->Current()->Designator());
        EXPECT_EQ(endedThenAll, c.all) << "an enumerator that met the end while the cache grew";
        EXPECT_EQ(DesignatorsOf(early), c.all);
        EXPECT_EQ(early->Contiguous().size(), c.all.size());
        ASSERT_NE(enumerator, nullptr);
        for (int round = 0; round < 2; ++round, enumerator->Reset()) {
            EXPECT_EQ(enumerator->Current(), nullptr);
            std::vector<std::string> walked;
            while (enumerator->MoveNext()) walked.push_back(*enumerator->Current()->Designator());
            EXPECT_EQ(walked, c.all) << "round " << round;
            EXPECT_EQ(enumerator->Current(), nullptr);
        }
        enumerator->Dispose();
        EXPECT_FALSE(enumerator->MoveNext());
        EXPECT_EQ(enumerator->Current(), nullptr);
        EXPECT_EQ(mModel.IteratorsCreated() - walksBefore,
                  c.list == &TokenManager::Protocols ? 1u : 2u);
        ExpectAllIteratorsBack();
    }
}

}  // namespace
