// The library's polymorphic classes in the standard owners, and a native value record written
// with a designated initialiser. This file is compiled with every warning as an error: a class
// whose destructor is not virtual, or a record member without a default, fails the build here.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "Fixture.h"
#include "MemoryNetworkModel.h"
#include "catalogue/TokenDefinition.h"
#include "catalogue/TokenManager.h"
#include "values/VValueTableConsumer.h"

namespace {

using namespace testing_support;
using Halvik::Dorrant::IP::ITokenDefinition;
using Halvik::Dorrant::IP::ITokenManager;

TEST(StandardOwners, HoldAManagerADefinitionAndAConsumer) {
    MemoryNetworkModel model;
    model.AddProtocol("tcp");

    auto unique = std::make_unique<TokenManager>(&model);
    std::optional<TokenManager> optional(std::in_place, &model);
    const auto shared = std::make_shared<TokenManager>(&model);
    EXPECT_EQ(unique->FindProtocolDefinition("tcp")->Designator(), "tcp");
    EXPECT_EQ(optional->FindProtocolDefinition("tcp")->Designator(), "tcp");
    EXPECT_EQ(shared->FindProtocolDefinition("tcp")->Designator(), "tcp");
    optional.reset();
    optional.emplace(&model);

    auto definition = std::make_unique<TokenDefinition>(nullptr, model.Native(0));
    std::optional<TokenDefinition> copy(*definition);
    const auto sharedDefinition = std::make_shared<TokenDefinition>(*copy);
    EXPECT_EQ(sharedDefinition->Designator(), "tcp");
    definition.reset();
    copy.reset();

    auto consumer = std::make_unique<VValueTableConsumer>();
    std::optional<VValueTableConsumer> optionalConsumer(std::in_place);
    const auto sharedConsumer = std::make_shared<VValueTableConsumer>();
    const int value = 7;
    KOSM::VValueDefinition record{
        .designator = "seven", .format = 0, .valueSize = 4, .valueData = &value};
    EXPECT_EQ(record.reserved0, 0u);
    EXPECT_EQ(record.reserved1, 0u);
    EXPECT_EQ(record.reserved2, 0u);
    EXPECT_EQ(consumer->AddValueDefinition(&record), 0);
    EXPECT_EQ(optionalConsumer->AddValueDefinition(&record), 0);
    EXPECT_EQ(sharedConsumer->AddValueDefinition(&record), 0);
    EXPECT_EQ(consumer->GetValueDefinitions()->front()->ValueAsInt(), 7);
}

#if defined(__GXX_ABI_VERSION)
// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte offset of its slot.
// The virtual destructors come after the host's slots, which stay where the interfaces put them.
template <class Pointer>
std::ptrdiff_t SlotOf(Pointer member) {
    std::ptrdiff_t word = 0;
    std::memcpy(&word, &member, sizeof word);
    return (word - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(StandardOwners, TheHostsSlotsComeBeforeTheDestructors) {
    using Find =
        std::shared_ptr<ITokenDefinition> (TokenManager::*)(std::optional<std::string_view>);
    using HostFind =
        std::shared_ptr<ITokenDefinition> (ITokenManager::*)(std::optional<std::string_view>);
    const Find kManagerFind = &TokenManager::FindDefinition;
    const HostFind kHostFind = &ITokenManager::FindDefinition;
    EXPECT_EQ(SlotOf(kManagerFind), SlotOf(kHostFind));
    EXPECT_EQ(SlotOf(kManagerFind), 0);
    EXPECT_EQ(SlotOf(&TokenDefinition::Designator), SlotOf(&ITokenDefinition::Designator));
    EXPECT_EQ(SlotOf(&TokenDefinition::Designator), 0);
    EXPECT_EQ(SlotOf(&TokenDefinition::DisplayName), 1);
    EXPECT_EQ(SlotOf(&VValueTableConsumer::AddValueDefinition), 0);
}
#endif

}  // namespace
