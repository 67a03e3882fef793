// The first lines a host developer writes: range-for over a listing, straight or through its
// pointer, and a lookup with a plain C string that may be null.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Fixture.h"
#include "MemoryNetworkModel.h"
#include "catalogue/TokenManager.h"

namespace {

using namespace testing_support;

class FirstIdioms : public ::testing::Test {
  protected:
    FirstIdioms() { AddSmallCatalogue(mModel); }

    MemoryNetworkModel mModel;
    const std::vector<std::string> mProtocols{"ip", "tcp"};
    const std::vector<std::string> mFields{"ip.ttl", "tcp.port", "tcp.flags.syn"};
};

// The temporary pointer dies before the loop starts; the manager's own share keeps the listing.
// Under AddressSanitizer a listing made per call would show here as a use after free.
TEST_F(FirstIdioms, RangeForOverADereferencedListingReadsTheManagersOwnListing) {
    TokenManager manager(&mModel);
    std::vector<std::string> fields, protocols;
    for (const auto& d : *manager.Definitions()) fields.push_back(*d->Designator());
    for (const auto& d : *manager.Protocols()) protocols.push_back(*d->Designator());
    EXPECT_EQ(fields, mFields);
    EXPECT_EQ(protocols, mProtocols);
    EXPECT_EQ(manager.Definitions(), manager.Definitions());
    EXPECT_EQ(manager.Protocols(), manager.Protocols());
}

// Range-for over the returned pointer holds it for the loop: the manager may go in the middle.
TEST_F(FirstIdioms, RangeForOverTheReturnedPointerKeepsTheListingAliveForTheLoop) {
    for (const bool fields : {true, false}) {
        auto manager = std::make_unique<TokenManager>(&mModel);
        std::vector<std::string> seen;
        for (const auto& d : fields ? manager->Definitions() : manager->Protocols()) {
            manager.reset();
            seen.push_back(*d->Designator());
        }
        EXPECT_EQ(seen, fields ? mFields : mProtocols);
    }
}

// A sequence walked through its enumerator (no contiguous span) works through the pointer too.
TEST_F(FirstIdioms, RangeForOverThePointerOfAnEnumeratedSequence) {
    TokenManager manager(&mModel);
    int values = 0;
    for (const auto& value : manager.FindTokenDefinition("tcp.port")->Values()) {
        values += value != nullptr;
    }
    EXPECT_EQ(values, 0);
}

// A null const char* is an absent designator on every lookup: none, and no walk.
TEST_F(FirstIdioms, ANullCStringFindsNothingAndWalksNothing) {
    TokenManager manager(&mModel);
    const char* none = nullptr;
    EXPECT_EQ(manager.FindTokenDefinition(none), nullptr);
    EXPECT_EQ(manager.FindProtocolDefinition(none), nullptr);
    EXPECT_EQ(manager.FindDefinition(none), nullptr);
    EXPECT_TRUE(mModel.Journal().empty());

    const char* port = "tcp.port";
    const char* tcp = "tcp";
    ASSERT_NE(manager.FindTokenDefinition(port), nullptr);
    EXPECT_EQ(manager.FindDefinition(port), manager.FindTokenDefinition(port));
    EXPECT_EQ(manager.FindProtocolDefinition(tcp), manager.FindTokenDefinition(port)->Scope());
    EXPECT_EQ(manager.FindTokenDefinition(none), nullptr);
}

}  // namespace
