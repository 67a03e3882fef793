// The native and host interfaces by slot number, independently of the headers that both the
// library and the in-memory model share (a reordering there would be invisible to both).
//
// Native side: hand-built objects whose first word points at a table of plain functions, slot
// by slot, as the native model's C++ ABI lays them out (Itanium: the object's first word points
// at slot 0, each slot is called with the object first; the two words before slot 0 hold the
// offset to the top and the type information). The library walks such a model, and each slot
// answers differently, so a call through the wrong slot shows.
//
// Host side: the library's objects are called through their own tables by slot number.
#include <gtest/gtest.h>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenManager.h"
#include "contracts/host/ITokenManager.h"
#include "values/VValueTableConsumer.h"

namespace {

using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;
using Halvik::Dorrant::IP::TokenFormat;
using Halvik::Dorrant::IP::TokenManager;
using Halvik::Dorrant::IP::TokenType;

using Slot = void (*)();

template <std::size_t N>
struct Table {
    std::ptrdiff_t offsetToTop;
    const std::type_info* type;
    Slot slots[N];
};

struct Catalogue;

// One native object: its table, then its state.
struct Object {
    const Slot* table;
    Catalogue* catalogue;
    int id;    // definition: index into Catalogue::definitions; iterator: position
    int type;  // iterator: the token type it walks
};

struct Definition {
    std::string designator;
    std::string displayName;
    KOSM::VTokenType type;
    KOSM::VTokenFormat format;
    int protocol;  // index, or -1
};

struct Catalogue {
    std::vector<Definition> definitions;
    std::vector<Object> objects;  // one per definition, same index
    std::vector<std::unique_ptr<Object>> iterators;
    int live = 0;
    std::vector<std::string> wrong;  // calls that should not have come
};

// Type information only, for the table's type slot (sanitizers check a call's dynamic type).
struct ModelShape final : KOSM::INetworkModel {
    KOSM::VResult Reserved0() override { return 1; }
    KOSM::VResult Reserved1() override { return 1; }
    KOSM::VResult CreateDefinitionIterator(std::uint32_t, KOSM::VTokenType,
                                           KOSM::IDefinitionIterator**) override {
        return 1;
    }
    KOSM::VResult ReleaseDefinitionIterator(KOSM::IDefinitionIterator*) override { return 1; }
};
struct IteratorShape final : KOSM::IDefinitionIterator {
    KOSM::VResult Next() override { return 1; }
    KOSM::VResult GetCurrent(KOSM::ITokenDefinition**) override { return 1; }
};
struct DefinitionShape final : KOSM::ITokenDefinition {
    KOSM::VResult Reserved0() override { return 1; }
    KOSM::VResult GetDesignator(std::uint32_t, char*) override { return 1; }
    KOSM::VResult GetType(KOSM::VTokenType*) override { return 1; }
    KOSM::VResult GetFormat(KOSM::VTokenFormat*) override { return 1; }
    KOSM::VResult Reserved4() override { return 1; }
    KOSM::VResult GetDisplayName(std::uint32_t, char*) override { return 1; }
    KOSM::VResult Reserved6() override { return 1; }
    KOSM::VResult Reserved7() override { return 1; }
    KOSM::VResult GetProtocol(KOSM::ITokenDefinition**) override { return 1; }
};

template <int kSlot>
KOSM::VResult Unused(Object* self) {
    self->catalogue->wrong.push_back("reserved slot " + std::to_string(kSlot));
    return 1;
}

KOSM::VResult WriteText(const std::string& text, std::uint32_t capacity, char* buffer) {
    if (text.size() >= capacity) return 1;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

// Slot 1 of a definition: its designator; slot 5: its display name.
KOSM::VResult DesignatorSlot(Object* self, std::uint32_t capacity, char* buffer) {
    return WriteText(self->catalogue->definitions[self->id].designator, capacity, buffer);
}
KOSM::VResult DisplayNameSlot(Object* self, std::uint32_t capacity, char* buffer) {
    return WriteText(self->catalogue->definitions[self->id].displayName, capacity, buffer);
}
KOSM::VResult TypeSlot(Object* self, KOSM::VTokenType* type) {
    *type = self->catalogue->definitions[self->id].type;
    return 0;
}
KOSM::VResult FormatSlot(Object* self, KOSM::VTokenFormat* format) {
    *format = self->catalogue->definitions[self->id].format;
    return 0;
}
KOSM::VResult ProtocolSlot(Object* self, Object** protocol) {
    const int at = self->catalogue->definitions[self->id].protocol;
    *protocol = at < 0 ? nullptr : &self->catalogue->objects[at];
    return 0;
}

const Table<9> kDefinitionTable = {
    0,
    &typeid(DefinitionShape),
    {
        reinterpret_cast<Slot>(&Unused<0>),
        reinterpret_cast<Slot>(&DesignatorSlot),
        reinterpret_cast<Slot>(&TypeSlot),
        reinterpret_cast<Slot>(&FormatSlot),
        reinterpret_cast<Slot>(&Unused<4>),
        reinterpret_cast<Slot>(&DisplayNameSlot),
        reinterpret_cast<Slot>(&Unused<6>),
        reinterpret_cast<Slot>(&Unused<7>),
        reinterpret_cast<Slot>(&ProtocolSlot),
    },
};

// The definitions of the iterator's type at or after index id.
int NextOfType(const Catalogue& catalogue, int from, int type) {
    for (int at = from; at < static_cast<int>(catalogue.definitions.size()); ++at)
        if (catalogue.definitions[at].type == type) return at;
    return -1;
}

// Slot 0 of an iterator: Next; slot 1: GetCurrent. id is the current definition, -1 before the
// first, -2 at the end.
KOSM::VResult NextSlot(Object* self) {
    if (self->id == -2) return 1;
    const int next = NextOfType(*self->catalogue, self->id + 1, self->type);
    self->id = next < 0 ? -2 : next;
    return next < 0 ? 1 : 0;
}
KOSM::VResult CurrentSlot(Object* self, Object** definition) {
    if (self->id < 0) return 1;
    *definition = &self->catalogue->objects[self->id];
    return 0;
}

const Table<2> kIteratorTable = {
    0,
    &typeid(IteratorShape),
    {reinterpret_cast<Slot>(&NextSlot), reinterpret_cast<Slot>(&CurrentSlot)},
};

// Slot 2 of the model: CreateDefinitionIterator; slot 3: ReleaseDefinitionIterator.
KOSM::VResult CreateSlot(Object* self, std::uint32_t selector, KOSM::VTokenType type,
                         Object** iterator) {
    Catalogue& catalogue = *self->catalogue;
    if (selector != 0) catalogue.wrong.push_back("selector " + std::to_string(selector));
    catalogue.iterators.push_back(
        std::make_unique<Object>(Object{kIteratorTable.slots, &catalogue, -1, type}));
    *iterator = catalogue.iterators.back().get();
    ++catalogue.live;
    return 0;
}
KOSM::VResult ReleaseSlot(Object* self, Object* iterator) {
    Catalogue& catalogue = *self->catalogue;
    if (iterator->table != kIteratorTable.slots)
        catalogue.wrong.push_back("released a non-iterator");
    --catalogue.live;
    return 0;
}

const Table<4> kModelTable = {
    0,
    &typeid(ModelShape),
    {
        reinterpret_cast<Slot>(&Unused<0>),
        reinterpret_cast<Slot>(&Unused<1>),
        reinterpret_cast<Slot>(&CreateSlot),
        reinterpret_cast<Slot>(&ReleaseSlot),
    },
};

class HandBuiltModel : public ::testing::Test {
  protected:
    HandBuiltModel() {
        mCatalogue.definitions = {
            {"tcp", "Transmission Control", 1, 0, -1},  // 0
            {"port", "Port", 2, 5, 0},                  // 1
            {"rcvbuf", "Receive buffer", 3, 2, -1},     // 2
        };
        for (int id = 0; id < 3; ++id)
            mCatalogue.objects.push_back({kDefinitionTable.slots, &mCatalogue, id, 0});
    }

    KOSM::INetworkModel* Model() { return reinterpret_cast<KOSM::INetworkModel*>(&mModel); }

    Catalogue mCatalogue;
    Object mModel{kModelTable.slots, &mCatalogue, 0, 0};
};

TEST_F(HandBuiltModel, TheManagerCallsEveryNativeOperationThroughItsSlot) {
    {
        TokenManager manager(Model());
        const auto port = manager.FindTokenDefinition("tcp.port");
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->Designator(), "tcp.port");
        EXPECT_EQ(port->DisplayName(), "Port");
        EXPECT_EQ(port->Type(), TokenType::ProtocolField);
        EXPECT_EQ(port->Format(), TokenFormat::HexadecimalDecimal);  // native code 5
        ASSERT_NE(port->Scope(), nullptr);
        EXPECT_EQ(port->Scope()->DisplayName(), "Transmission Control");
        EXPECT_EQ(port->Scope()->Type(), TokenType::Protocol);
        EXPECT_EQ(port->Scope()->Format(), TokenFormat::Default);
        EXPECT_EQ(&manager.GetNetworkModel(), Model());
    }
    EXPECT_EQ(mCatalogue.iterators.size(), 2u);
    EXPECT_EQ(mCatalogue.live, 0);
    EXPECT_TRUE(mCatalogue.wrong.empty()) << mCatalogue.wrong.front();
}

TEST_F(HandBuiltModel, AnEnumerationCallsEveryNativeOperationThroughItsSlot) {
    TokenDefinitionEnumerable properties(Model(), KOSM::kSocketPropertyType);
    std::vector<std::string> seen;
    for (const auto& property : properties) {
        seen.push_back(*property->Designator() + " " + *property->DisplayName());
        EXPECT_EQ(property->Type(), TokenType::SocketProperty);
        EXPECT_EQ(property->Format(), TokenFormat::Hexadecimal);  // native code 2
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"rcvbuf Receive buffer"}));
    EXPECT_EQ(mCatalogue.live, 0);
    EXPECT_TRUE(mCatalogue.wrong.empty()) << mCatalogue.wrong.front();
}

// The i-th slot of the table of object, as a function of type F.
template <class F, class T>
F SlotOf(const T* object, std::size_t slot) {
    const Slot* table = *reinterpret_cast<const Slot* const*>(object);
    return reinterpret_cast<F>(table[slot]);
}

TEST_F(HandBuiltModel, TheHostAndNativeCodeReachTheLibraryThroughTheirSlots) {
    TokenManager manager(Model());
    const Halvik::Dorrant::IP::ITokenManager* host = &manager;
    using Find = std::shared_ptr<Halvik::Dorrant::IP::ITokenDefinition> (*)(
        const void*, std::optional<std::string_view>);
    const auto found = SlotOf<Find>(host, 0)(host, std::string_view("tcp.port"));
    ASSERT_NE(found, nullptr);

    const Halvik::Dorrant::IP::ITokenDefinition* definition = found.get();
    using Text = const std::optional<std::string>& (*)(const void*);
    EXPECT_EQ(SlotOf<Text>(definition, 0)(definition), "tcp.port");  // Designator
    EXPECT_EQ(SlotOf<Text>(definition, 1)(definition), "Port");      // DisplayName

    VValueTableConsumer consumer;
    const KOSM::IValueTableDefinition* sink = &consumer;
    const std::uint8_t value = 7;
    KOSM::VValueDefinition record{};
    record.designator = "seven";
    record.format = 1;
    record.valueSize = 1;
    record.valueData = &value;
    using Add = KOSM::VResult (*)(const void*, KOSM::VValueDefinition*);
    EXPECT_EQ(SlotOf<Add>(sink, 0)(sink, &record), KOSM::kSuccess);  // AddValueDefinition
    ASSERT_EQ(consumer.GetValueDefinitions()->size(), 1u);
    EXPECT_EQ(consumer.GetValueDefinitions()->front()->ValueAsInt(), 7);
    EXPECT_TRUE(mCatalogue.wrong.empty()) << mCatalogue.wrong.front();
}

}  // namespace

#endif
