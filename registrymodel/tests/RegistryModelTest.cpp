// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The native calls of the registry model, as the library relies on them; and the process's one
// set-up, made by the test environment.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "RegistryModel.h"
#include "RegistryNative.h"

namespace {

using registrymodel::RegistryModel;
using registrymodel::RegistryOptions;

// libwireshark is set up once for the whole test binary: a second set-up would abort it.
class RegistryEnvironment final : public ::testing::Environment {
  public:
    // The returned reference can be dropped: each test calls Open() again and gets this same model
    // back, as the first RegistryOpen check shows.
    void SetUp() override { RegistryModel::Open(); }
    void TearDown() override { RegistryModel::Close(); }
};
// The initializer does the registering and the pointer is not read again; GoogleTest owns the
// environment and deletes it.
[[maybe_unused]] ::testing::Environment* const kRegistry =
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

// No text expected below contains this character, so a byte written past a limit shows up as a
// changed guard.
constexpr char kGuard = '#';

// A buffer with guard bytes past the capacity given to the call.
struct Buffer {
    // Larger than KOSM::kTextCapacity, so guard bytes remain even behind a read given the full
    // capacity.
    std::array<char, 300> bytes;
    Buffer() { bytes.fill(kGuard); }
    // strnlen bounds the search: a buffer that was never written, and so has no NUL, reads as 300
    // guard characters.
    std::string Text() const { return std::string(bytes.data(), strnlen(bytes.data(), 300)); }
    // With `at` 0 this asks that nothing was written at all; with the call's capacity, that the
    // write stayed inside it.
    bool UntouchedFrom(std::size_t at) const {
        for (std::size_t i = at; i < bytes.size(); ++i) {
            if (bytes[i] != kGuard) return false;
        }
        return true;
    }
};

// An iterator of the model, handed back when the test ends.
class Walk {
  public:
    explicit Walk(KOSM::VTokenType type) : mModel(RegistryModel::Open()) {
        // EXPECT, not ASSERT: a fatal assertion returns from its function, which GoogleTest does
        // not allow in a constructor.
        EXPECT_EQ(mModel.CreateDefinitionIterator(0, type, &mIterator), 0);
    }
    // The release is checked too, since IteratorsLive() counts over the whole model: an iterator
    // kept by one test would upset the exact counts of another.
    ~Walk() { EXPECT_EQ(mModel.ReleaseDefinitionIterator(mIterator), 0); }
    KOSM::IDefinitionIterator& operator*() const { return *mIterator; }
    KOSM::IDefinitionIterator* operator->() const { return mIterator; }

    // Moves to the definition whose designator is `designator` (and whose protocol's is
    // `protocol`, when given); null at the end.
    KOSM::ITokenDefinition* MoveTo(const std::string& designator, const char* protocol = nullptr) {
        // The search goes on from where the iterator stands and does not rewind, so a second call
        // finds only later definitions.
        while (mIterator->Next() == 0) {
            KOSM::ITokenDefinition* definition = nullptr;
            if (mIterator->GetCurrent(&definition) != 0) continue;
            if (DesignatorOf(definition) != designator) continue;
            KOSM::ITokenDefinition* owner = nullptr;
            // Several protocols can have a field of the same short designator. GetProtocol may
            // succeed with a null owner; that reads as "(absent)" and so does not match.
            if (protocol &&
                (definition->GetProtocol(&owner) != 0 || DesignatorOf(owner) != protocol))
                continue;
            return definition;
        }
        return nullptr;
    }
    static std::string DesignatorOf(KOSM::ITokenDefinition* definition) {
        Buffer buffer;
        // A null definition and a failed read give the same placeholder, so callers can compare
        // the result without checking for either first.
        if (!definition || definition->GetDesignator(KOSM::kTextCapacity, buffer.bytes.data()) != 0)
            return "(absent)";
        return buffer.Text();
    }

  private:
    RegistryModel& mModel;
    KOSM::IDefinitionIterator* mIterator = nullptr;
};

TEST(RegistryOpen, IsOncePerProcessWithOneSetOfOptions) {
    RegistryModel& model = RegistryModel::Open();
    EXPECT_EQ(&RegistryModel::Open(RegistryOptions{}), &model);
    // Options that differ from those of the first set-up are refused with an exception, not
    // silently ignored.
    EXPECT_THROW(RegistryModel::Open(RegistryOptions{.userConfiguration = true}), std::logic_error);
    EXPECT_GT(model.SetUpSeconds(), 0.0);
    // Hermetic by default: no home, no personal configuration.
    ASSERT_NE(std::getenv("HOME"), nullptr);
    EXPECT_EQ(std::string(std::getenv("HOME")), std::getenv("WIRESHARK_CONFIG_DIR"));
    // `test -e` exits with 0 when the path exists, so a non-zero result means that HOME names a
    // path that is not there.
    EXPECT_NE(std::system(("test -e '" + std::string(std::getenv("HOME")) + "'").c_str()), 0);
}

TEST(RegistryIterators, StandBeforeTheFirstAndStayAtTheEnd) {
    // The last three types have no definitions: creating an iterator for them still succeeds, and
    // its walk is empty.
    for (const KOSM::VTokenType type : {KOSM::kProtocolType, KOSM::kProtocolFieldType, 3, 4, 0}) {
        SCOPED_TRACE(type);
        Walk walk(type);
        // A non-null marker that is compared but not dereferenced: it shows that a failed
        // GetCurrent leaves the out-parameter alone, where a null start could not tell this from a
        // null written.
        auto* untouched = reinterpret_cast<KOSM::ITokenDefinition*>(&walk);
        KOSM::ITokenDefinition* current = untouched;
        EXPECT_EQ(walk->GetCurrent(&current), RegistryModel::kNoCurrent);
        EXPECT_EQ(current, untouched);
        std::size_t count = 0;
        while (walk->Next() == 0) ++count;
        EXPECT_EQ(count > 0, type == KOSM::kProtocolType || type == KOSM::kProtocolFieldType);
        // The loop stops at any non-zero result; this pins the code to kEnd and shows that asking
        // again past the end gives the same answer.
        EXPECT_EQ(walk->Next(), RegistryModel::kEnd);
        EXPECT_EQ(walk->GetCurrent(&current), RegistryModel::kNoCurrent);
        EXPECT_EQ(current, untouched);
    }
}

TEST(RegistryIterators, RefuseBadArgumentsAndForeignOrRepeatedReleases) {
    RegistryModel& model = RegistryModel::Open();
    auto* untouched = reinterpret_cast<KOSM::IDefinitionIterator*>(&model);
    KOSM::IDefinitionIterator* iterator = untouched;
    EXPECT_EQ(model.CreateDefinitionIterator(1, KOSM::kProtocolType, &iterator),
              RegistryModel::kBadArgument);
    EXPECT_EQ(iterator, untouched);
    EXPECT_EQ(model.CreateDefinitionIterator(0, KOSM::kProtocolType, nullptr),
              RegistryModel::kBadArgument);
    ASSERT_EQ(model.CreateDefinitionIterator(0, KOSM::kProtocolType, &iterator), 0);
    EXPECT_EQ(iterator->GetCurrent(nullptr), RegistryModel::kBadArgument);
    // Exactly one: the two refused creations above left no iterator behind, and no other walk is
    // live.
    EXPECT_EQ(model.IteratorsLive(), 1u);
    EXPECT_EQ(model.ReleaseDefinitionIterator(iterator), 0);
    EXPECT_EQ(model.ReleaseDefinitionIterator(iterator), RegistryModel::kUnknownIterator);
    // An address that was never an iterator is answered with an error code, just like a repeated
    // release or null.
    EXPECT_EQ(model.ReleaseDefinitionIterator(untouched), RegistryModel::kUnknownIterator);
    EXPECT_EQ(model.ReleaseDefinitionIterator(nullptr), RegistryModel::kUnknownIterator);
    EXPECT_EQ(model.IteratorsLive(), 0u);
    EXPECT_EQ(model.Reserved0(), RegistryModel::kNotImplemented);
}

TEST(RegistryDefinitions, ProtocolsAndFieldsAnswerEveryRead) {
    Walk protocols(KOSM::kProtocolType);
    KOSM::ITokenDefinition* tcp = protocols.MoveTo("tcp");
    ASSERT_NE(tcp, nullptr);
    Buffer name;
    ASSERT_EQ(tcp->GetDisplayName(KOSM::kTextCapacity, name.bytes.data()), 0);
    EXPECT_EQ(name.Text(), "Transmission Control Protocol");
    KOSM::VTokenType type = 0;
    // Starts at -1 because the expected format is 0: from 0, a call that wrote nothing would pass.
    KOSM::VTokenFormat format = -1;
    EXPECT_EQ(tcp->GetType(&type), 0);
    EXPECT_EQ(type, KOSM::kProtocolType);
    EXPECT_EQ(tcp->GetFormat(&format), 0);
    EXPECT_EQ(format, 0);
    auto* untouched = reinterpret_cast<KOSM::ITokenDefinition*>(&protocols);
    KOSM::ITokenDefinition* protocol = untouched;
    // Having no owner is a success that writes null over the marker, unlike a failed call, which
    // would leave it.
    EXPECT_EQ(tcp->GetProtocol(&protocol), 0);
    EXPECT_EQ(protocol, nullptr);

    Walk fields(KOSM::kProtocolFieldType);
    // A field's own designator leaves out its protocol: the filter name tcp.port is "port" here,
    // with "tcp" read through GetProtocol.
    KOSM::ITokenDefinition* port = fields.MoveTo("port", "tcp");
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->GetProtocol(&protocol), 0);
    ASSERT_NE(protocol, nullptr);
    Buffer designator;
    ASSERT_EQ(protocol->GetDesignator(KOSM::kTextCapacity, designator.bytes.data()), 0);
    EXPECT_EQ(designator.Text(), "tcp");
    EXPECT_EQ(port->GetType(&type), 0);
    EXPECT_EQ(type, KOSM::kProtocolFieldType);
    EXPECT_EQ(port->GetFormat(&format), 0);
    EXPECT_EQ(format, 0);  // FT_UINT16 in BASE_PT_TCP, a base with no format of its own
    // Null out-parameters fail; unused slots answer that they are not implemented.
    EXPECT_EQ(port->GetType(nullptr), RegistryModel::kBadArgument);
    EXPECT_EQ(port->GetFormat(nullptr), RegistryModel::kBadArgument);
    EXPECT_EQ(port->GetProtocol(nullptr), RegistryModel::kBadArgument);
    EXPECT_EQ(port->GetDesignator(KOSM::kTextCapacity, nullptr), RegistryModel::kBadArgument);
    EXPECT_EQ(port->Reserved4(), RegistryModel::kNotImplemented);
}

TEST(RegistryDefinitions, TextReadsNeverPassTheCapacity) {
    Walk protocols(KOSM::kProtocolType);
    KOSM::ITokenDefinition* tcp = protocols.MoveTo("tcp");
    ASSERT_NE(tcp, nullptr);
    // "tcp" and its NUL need 4 bytes: a designator that does not fit fails and writes nothing.
    for (std::uint32_t capacity : {0u, 1u, 3u}) {
        Buffer buffer;
        EXPECT_EQ(tcp->GetDesignator(capacity, buffer.bytes.data()), RegistryModel::kTextTooLong);
        EXPECT_TRUE(buffer.UntouchedFrom(0));
    }
    Buffer exact;
    EXPECT_EQ(tcp->GetDesignator(4, exact.bytes.data()), 0);
    EXPECT_EQ(exact.Text(), "tcp");
    EXPECT_TRUE(exact.UntouchedFrom(4));
    // A display name that does not fit is cut, NUL-terminated within the capacity.
    Buffer cut;
    // Capacity 8 leaves 7 bytes for text beside the NUL, hence "Transmi"; the cut still counts as
    // success.
    EXPECT_EQ(tcp->GetDisplayName(8, cut.bytes.data()), 0);
    EXPECT_EQ(cut.Text(), "Transmi");
    EXPECT_TRUE(cut.UntouchedFrom(8));
    Buffer none;
    // Capacity 0 has no room even for the NUL, so it is refused; capacity 1 is enough for an empty
    // text.
    EXPECT_EQ(tcp->GetDisplayName(0, none.bytes.data()), RegistryModel::kBadArgument);
    EXPECT_TRUE(none.UntouchedFrom(0));
}

TEST(RegistryText, CutsDisplayTextAtCharacterBoundaries) {
    struct Case {
        const char* text;
        std::uint32_t capacity;
        const char* read;
    };
    // The capacity includes the NUL. In "a\xC3\xA9z", é takes two bytes: capacity 3 leaves two for
    // text, so é is dropped whole, while capacity 4 leaves three and only z goes. Two three-byte
    // characters at capacity 5 leave four bytes, enough for one.
    const Case cases[] = {
        {"abc", 4, "abc"},
        {"abc", 200, "abc"},
        {"abcdef", 4, "abc"},
        {"abc", 1, ""},
        {"a\xC3\xA9z", 3, "a"},  // é would be split
        {"a\xC3\xA9z", 4, "a\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
        {"", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Buffer buffer;
        EXPECT_EQ(registrymodel::WriteFitting(c.text, c.capacity, buffer.bytes.data()), 0);
        EXPECT_EQ(buffer.Text(), c.read);
        // Only bytes from the capacity on must be intact; those between the NUL and the capacity
        // are not checked.
        EXPECT_TRUE(buffer.UntouchedFrom(c.capacity));
    }
    Buffer buffer;
    // Null text differs from empty text: empty succeeds and writes a NUL, null gives kNoText and
    // writes nothing. Both calls share the buffer, so the last check covers both.
    EXPECT_EQ(registrymodel::WriteFitting(nullptr, 10, buffer.bytes.data()),
              RegistryModel::kNoText);
    EXPECT_EQ(registrymodel::WriteWhole(nullptr, 10, buffer.bytes.data()), RegistryModel::kNoText);
    EXPECT_TRUE(buffer.UntouchedFrom(0));
}

}  // namespace
