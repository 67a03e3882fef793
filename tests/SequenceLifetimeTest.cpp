// Every sequence the library hands out, walked after every other owner is gone: the manager, the
// model where the contract lets it go, and every shared pointer to the sequence. An enumerator
// (or a finder's view) must hold what it walks. Range-for over the shared pointer cannot show a
// fault here, since the loop itself keeps the sequence alive: these walks use the enumerator
// alone. The test binary scribbles over freed blocks (FailingAllocation.cpp), so a walk over
// freed memory fails here even without AddressSanitizer.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "Fixture.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "finder/TokenFinder.h"

namespace {

using namespace testing_support;
using Halvik::Dorrant::IP::IEnumerator;
using Halvik::Dorrant::IP::IEnumeratorOf;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;
using Halvik::Dorrant::IP::TokenFinder;
using Listing = std::shared_ptr<IEnumerableOf<TokenDefinition>> (TokenManager::*)() const;

void Fill(MemoryNetworkModel& model) {
    const int tcp = model.AddProtocol("tcp", "Transmission Control Protocol");
    const int udp = model.AddProtocol("udp", "User Datagram Protocol");
    model.AddField(tcp, "srcport", "Source Port");
    model.AddField(udp, "srcport", "Source Port");
    model.AddField(tcp, "port", "Source or Destination Port");
    model.Add(KOSM::kSocketPropertyType, {"sock.rcvbuf", "Receive buffer"});
    model.Add(KOSM::kSocketPropertyType, {"sock.sndbuf", "Send buffer"});
}

const std::vector<std::string> kProtocols = {"tcp", "udp"};
const std::vector<std::string> kFields = {"tcp.srcport@tcp", "udp.srcport@udp", "tcp.port@tcp"};

// "designator@scope", or the designator alone for a definition without a scope.
std::string Described(const std::shared_ptr<TokenDefinition>& definition) {
    if (!definition) return "<none>";
    std::string out = definition->Designator().value_or("<absent>");
    if (const auto scope = definition->Scope()) out += "@" + scope->Designator().value_or("?");
    return out;
}

// Walks to the end twice, Reset between, by the typed or the untyped road; checks that Current
// is none before the first step and after the end.
void ExpectWalks(IEnumerator& enumerator, const std::vector<std::string>& expected) {
    for (int round = 0; round < 2; ++round, enumerator.Reset()) {
        SCOPED_TRACE(round);
        EXPECT_EQ(enumerator.Current2(), nullptr);
        std::vector<std::string> walked;
        while (enumerator.MoveNext())
            walked.push_back(
                Described(std::static_pointer_cast<TokenDefinition>(enumerator.Current2())));
        EXPECT_EQ(walked, expected);
        EXPECT_EQ(enumerator.Current2(), nullptr);
    }
}

// The enumerator of a complete listing, taken from the temporary that Definitions() or
// Protocols() returns, outlives the manager and the model; it is then the listing's last holder,
// and everything the listing held goes with it.
TEST(SequenceLifetime, AListingsEnumeratorOutlivesTheManagerTheModelAndEveryShare) {
    struct Case {
        const char* name;
        Listing list;
        bool typed;
        const std::vector<std::string>& expected;
    };
    const Case cases[] = {
        {"Definitions, typed", &TokenManager::Definitions, true, kFields},
        {"Definitions, untyped", &TokenManager::Definitions, false, kFields},
        {"Protocols, typed", &TokenManager::Protocols, true, kProtocols},
        {"Protocols, untyped", &TokenManager::Protocols, false, kProtocols},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::ptrdiff_t live = LiveAllocations();
        {
            std::unique_ptr<IEnumerator> enumerator;
            {
                std::optional<MemoryNetworkModel> model(std::in_place);
                Fill(*model);
                std::optional<TokenManager> manager(std::in_place, &*model);
                if (c.typed) {
                    enumerator = ((*manager).*c.list)()->GetEnumerator();
                } else {
                    enumerator = ((*manager).*c.list)()->GetEnumerator2();
                }
                manager.reset();
                model.reset();
            }
            ASSERT_NE(enumerator, nullptr);
            ExpectWalks(*enumerator, c.expected);
        }
        EXPECT_EQ(LiveAllocations(), live) << "the enumerator was the listing's last holder";
    }
}

// A listing taken while its cache is being walked is live; its enumerator, kept past the walk,
// outlives the manager, the model and the listing as well.
TEST(SequenceLifetime, ALiveListingsEnumeratorOutlivesTheManagerTheModelAndEveryShare) {
    const struct {
        int target;  // the definition whose display name is being read when the listing is taken
        Listing list;
        const std::vector<std::string>& expected;
    } cases[] = {{1, &TokenManager::Protocols, kProtocols},
                 {3, &TokenManager::Definitions, kFields}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::unique_ptr<IEnumeratorOf<TokenDefinition>> enumerator;
        {
            std::optional<MemoryNetworkModel> model(std::in_place);
            Fill(*model);
            std::optional<TokenManager> manager(std::in_place, &*model);
            model->SetCallHook([&](Call call, int target) {
                if (call == Call::GetDisplayName && target == c.target && !enumerator)
                    enumerator = ((*manager).*c.list)()->GetEnumerator();
            });
            ((*manager).*c.list)();
            model->SetCallHook({});
            manager.reset();
            model.reset();
        }
        ASSERT_NE(enumerator, nullptr);
        ExpectWalks(*enumerator, c.expected);
    }
}

// An enumeration's enumerator needs the model (it owns a native iterator of it), not the
// enumerable; the definitions it hands out need neither.
TEST(SequenceLifetime, AnEnumerationsEnumeratorOutlivesItsEnumerableAndItsDefinitionsOutliveBoth) {
    std::optional<MemoryNetworkModel> model(std::in_place);
    Fill(*model);
    std::vector<std::shared_ptr<TokenDefinition>> kept;
    {
        std::unique_ptr<IEnumeratorOf<TokenDefinition>> enumerator;
        {
            TokenDefinitionEnumerable properties(&*model, KOSM::kSocketPropertyType);
            enumerator = properties.GetEnumerator();
        }
        while (enumerator->MoveNext()) kept.push_back(enumerator->Current());
    }
    EXPECT_EQ(model->IteratorsLive(), 0u);
    model.reset();
    std::vector<std::string> designators;
    for (const auto& definition : kept) designators.push_back(Described(definition));
    EXPECT_EQ(designators, (std::vector<std::string>{"sock.rcvbuf", "sock.sndbuf"}));
}

// A definition's value sequence (empty) and its enumerator outlive the definition, the manager
// and the model.
TEST(SequenceLifetime, AValueSequencesEnumeratorOutlivesItsDefinition) {
    std::unique_ptr<IEnumerator> enumerator;
    {
        MemoryNetworkModel model;
        Fill(model);
        TokenManager manager(&model);
        enumerator = manager.FindTokenDefinition("tcp.port")->Values()->GetEnumerator2();
    }
    for (int round = 0; round < 2; ++round, enumerator->Reset()) {
        EXPECT_FALSE(enumerator->MoveNext());
        EXPECT_EQ(enumerator->Current2(), nullptr);
    }
}

// A finder's answers outlive the finder, the manager and the model; a view of a protocol's fields
// is valid while any copy of the finder lives.
TEST(SequenceLifetime, AFindersViewsAndAnswersOutliveTheManagerTheModelAndTheFinder) {
    std::optional<TokenFinder> copy;
    TokenFinder::Fields fields;
    TokenFinder::Completion completion;
    std::vector<std::shared_ptr<TokenDefinition>> found;
    std::vector<TokenFinder::NearMatch> near;
    {
        MemoryNetworkModel model;
        Fill(model);
        std::optional<TokenManager> manager(std::in_place, &model);
        const TokenFinder finder(*manager);
        manager.reset();
        fields = finder.FieldsOf("tcp");
        completion = finder.Complete("udp", 5);
        found = finder.Search("port", 5);
        near = finder.NearMatches("tcp.prot", 5);
        copy.emplace(finder);
    }
    std::vector<std::string> seen;
    for (const auto& field : fields) seen.push_back(Described(field));
    EXPECT_EQ(seen, (std::vector<std::string>{"tcp.srcport@tcp", "tcp.port@tcp"}));
    seen.clear();
    for (const auto& match : completion.matches) seen.push_back(Described(match));
    EXPECT_EQ(seen, (std::vector<std::string>{"udp", "udp.srcport@udp"}));
    seen.clear();
    for (const auto& definition : found) seen.push_back(Described(definition));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"tcp.port@tcp", "tcp.srcport@tcp", "udp.srcport@udp"}));
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(Described(near[0].definition), "tcp.port@tcp");
    seen.clear();
    for (const auto& field : copy->FieldsOf("udp")) seen.push_back(Described(field));
    EXPECT_EQ(seen, (std::vector<std::string>{"udp.srcport@udp"}));
}

}  // namespace
