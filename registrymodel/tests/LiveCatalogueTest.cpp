// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The library over the live registry, checked against what tshark prints of the same registry.
#include <epan/proto.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>

#include "Dump.h"
#include "FieldFormat.h"
#include "RegistryModel.h"
#include "RegistryNative.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenManager.h"

namespace {

using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;
using Halvik::Dorrant::IP::TokenType;
using registrymodel::RegistryModel;
using registrytest::Fields;

// Collects mismatches and prints the first few, so that a broken mapping does not print 250,000.
class Mismatches {
  public:
    void Add(const std::string& what) {
        if (mCount++ < 10) mFirst << "  " << what << '\n';
    }
    std::size_t Count() const { return mCount; }
    std::string Text() const { return mFirst.str(); }

  private:
    std::size_t mCount = 0;
    std::ostringstream mFirst;
};

#define EXPECT_NO_MISMATCH(m) EXPECT_EQ((m).Count(), 0u) << (m).Text()

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The registry's name as the 200-byte buffer carries it: whole when it fits with its NUL, else
// cut to at most 199 bytes before a character that does not fit.
bool CarriesName(const std::string& name, const std::string& read) {
    if (name.size() < KOSM::kTextCapacity) return read == name;
    return read.size() < KOSM::kTextCapacity && read.size() + 4 >= KOSM::kTextCapacity &&
           name.compare(0, read.size(), read) == 0 && !IsContinuationByte(name[read.size()]);
}

class LiveCatalogue : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sManager = std::make_unique<Halvik::Dorrant::IP::TokenManager>(&RegistryModel::Open());
    }
    static void TearDownTestSuite() { sManager.reset(); }
    void SetUp() override {
        if (!registrytest::HaveTshark()) GTEST_SKIP() << "no tshark to compare with";
    }

    static std::unique_ptr<Halvik::Dorrant::IP::TokenManager> sManager;
};
std::unique_ptr<Halvik::Dorrant::IP::TokenManager> LiveCatalogue::sManager;

TEST_F(LiveCatalogue, FindsEveryDumpedFieldWithItsNameFormatAndScope) {
    std::set<std::string> protocols;
    for (const auto& row : Fields().protocols) protocols.insert(row.abbreviation);
    ASSERT_GT(Fields().fields.size(), 100000u);
    Mismatches missing, named, formatted, scoped;
    std::size_t shared = 0, sharedOther = 0;
    for (const auto& row : Fields().fields) {
        const auto found = sManager->FindTokenDefinition(row.abbreviation);
        if (!found) {
            missing.Add(row.abbreviation);
            continue;
        }
        // Where several fields share an abbreviation the dump lists the first registered, and
        // the manager keeps the first its walk met, protocol by protocol: it may be another,
        // with a name, format and scope of its own.
        if (registrytest::IsSharedAbbreviation(row.abbreviation)) {
            ++shared;
            bool known = false;
            for (const auto& name : registrytest::NamesOf(row.abbreviation))
                known = known || (found->DisplayName() && CarriesName(name, *found->DisplayName()));
            if (!known) named.Add(row.abbreviation + ": " + found->DisplayName().value_or(""));
            if (found->DisplayName() != row.name) ++sharedOther;
            continue;
        }
        if (found->Designator() != row.abbreviation || found->Type() != TokenType::ProtocolField)
            missing.Add(row.abbreviation + " found as " + found->Designator().value_or("(absent)"));
        if (!found->DisplayName() || !CarriesName(row.name, *found->DisplayName()))
            named.Add(row.abbreviation + ": '" + found->DisplayName().value_or("(absent)") +
                      "', dumped '" + row.name + "'");
        const auto format = TokenDefinition::GetTokenFormat(
            memorymodel::FieldFormatCode(row.type, memorymodel::FieldBaseNamed(row.base)));
        if (found->Format() != format)
            formatted.Add(row.abbreviation + " " + row.type + " " + row.base + ": " +
                          std::to_string(static_cast<int>(found->Format())));
        const bool inProtocol =
            protocols.count(row.protocol) && row.abbreviation.size() > row.protocol.size() &&
            row.abbreviation.compare(0, row.protocol.size(), row.protocol) == 0 &&
            row.abbreviation[row.protocol.size()] == '.';
        const auto scope = found->Scope();
        if (inProtocol ? !scope || scope->Designator() != row.protocol : scope != nullptr)
            scoped.Add(row.abbreviation + " of " + row.protocol);
    }
    EXPECT_NO_MISMATCH(missing);
    EXPECT_NO_MISMATCH(named);
    EXPECT_NO_MISMATCH(formatted);
    EXPECT_NO_MISMATCH(scoped);
    EXPECT_LT(shared, Fields().fields.size() / 10);
    std::printf(
        "  %zu dumped fields; %zu share their abbreviation with other fields, %zu of those "
        "found under another field's name\n",
        Fields().fields.size(), shared, sharedOther);
}

TEST_F(LiveCatalogue, FindsEveryDumpedProtocolUnderItsFilterName) {
    std::multimap<std::string, std::string> names;
    for (const auto& row : Fields().protocols) names.emplace(row.abbreviation, row.name);
    ASSERT_GT(names.size(), 1000u);
    Mismatches missing, named;
    for (const auto& [filterName, name] : names) {
        const auto found = sManager->FindProtocolDefinition(filterName);
        if (!found || found->Designator() != filterName || found->Type() != TokenType::Protocol) {
            missing.Add(filterName);
            continue;
        }
        // A filter name that several protocols share keeps the first the walk met.
        bool known = false;
        for (auto [at, end] = names.equal_range(filterName); at != end; ++at)
            known = known || found->DisplayName() == at->second;
        if (!known) named.Add(filterName + ": " + found->DisplayName().value_or("(absent)"));
    }
    EXPECT_NO_MISMATCH(missing);
    EXPECT_NO_MISMATCH(named);
}

TEST_F(LiveCatalogue, ListingsHoldEachDumpedDesignatorOnce) {
    const auto countOf = [](const auto& listing) {
        std::unordered_map<std::string, int> counts;
        for (const auto& definition : *listing) ++counts[definition->Designator().value_or("")];
        return counts;
    };
    const auto protocols = countOf(sManager->Protocols());
    const auto fields = countOf(sManager->Definitions());
    Mismatches protocolCounts, fieldCounts;
    for (const auto& row : Fields().protocols) {
        const auto found = protocols.find(row.abbreviation);
        if (found == protocols.end() || found->second != 1) protocolCounts.Add(row.abbreviation);
    }
    for (const auto& row : Fields().fields) {
        const auto found = fields.find(row.abbreviation);
        if (found == fields.end() || found->second != 1) fieldCounts.Add(row.abbreviation);
    }
    EXPECT_NO_MISMATCH(protocolCounts);
    EXPECT_NO_MISMATCH(fieldCounts);
    for (const auto* counts : {&protocols, &fields}) {
        for (const auto& [designator, count] : *counts) EXPECT_EQ(count, 1) << designator;
    }
}

// Where several registrations share an abbreviation, the one the registry answers by name (what
// the analyser's filters take the abbreviation for) is what the manager finds under it: its name,
// format and protocol. Checked for every shared abbreviation, tshark or not.
TEST(LiveRegistry, EverySharedAbbreviationMeansWhatTheRegistryAnswersByName) {
    std::unordered_map<std::string, int> registrations;
    void* protocolCookie = nullptr;
    for (int id = proto_get_first_protocol(&protocolCookie); id >= 0;
         id = proto_get_next_protocol(&protocolCookie)) {
        void* fieldCookie = nullptr;
        for (header_field_info* field = proto_get_first_protocol_field(id, &fieldCookie); field;
             field = proto_get_next_protocol_field(id, &fieldCookie)) {
            if (field->abbrev) ++registrations[field->abbrev];
        }
    }
    // A protocol's own record shares its filter name with any field of that abbreviation.
    protocolCookie = nullptr;
    for (int id = proto_get_first_protocol(&protocolCookie); id >= 0;
         id = proto_get_next_protocol(&protocolCookie)) {
        const char* name = proto_get_protocol_filter_name(id);
        if (const auto at = registrations.find(name ? name : ""); at != registrations.end())
            ++at->second;
    }
    Halvik::Dorrant::IP::TokenManager manager(&RegistryModel::Open());
    std::size_t shared = 0;
    Mismatches missing, named, typed, formatted, scoped;
    for (const auto& [abbreviation, count] : registrations) {
        if (count < 2) continue;
        ++shared;
        const header_field_info* answer = proto_registrar_get_byname(abbreviation.c_str());
        ASSERT_NE(answer, nullptr) << abbreviation;
        const auto found = manager.FindTokenDefinition(abbreviation);
        if (!found) {
            missing.Add(abbreviation);
            continue;
        }
        if (!found->DisplayName() || !CarriesName(answer->name, *found->DisplayName()))
            named.Add(abbreviation + ": '" + found->DisplayName().value_or("(absent)") +
                      "', by name '" + answer->name + "'");
        // A protocol's own record where a protocol and a field share the abbreviation.
        const bool isProtocol = proto_registrar_is_protocol(answer->id);
        if (found->Type() != (isProtocol ? TokenType::Protocol : TokenType::ProtocolField))
            typed.Add(abbreviation);
        if (found->Format() !=
            (isProtocol ? Halvik::Dorrant::IP::TokenFormat::Default
                        : TokenDefinition::GetTokenFormat(registrymodel::FormatOf(*answer))))
            formatted.Add(abbreviation);
        const char* protocol = proto_get_protocol_filter_name(answer->parent);
        const std::string prefix = protocol ? std::string(protocol) + "." : "";
        const auto scope = found->Scope();
        if (protocol && abbreviation.starts_with(prefix) ? !scope || scope->Designator() != protocol
                                                         : scope != nullptr)
            scoped.Add(abbreviation + " of " + (protocol ? protocol : "(none)") + ": " +
                       (scope ? scope->Designator().value_or("(absent)") : "(none)"));
    }
    EXPECT_GT(shared, 5000u);  // 8,830 in libwireshark 4.0
    EXPECT_NO_MISMATCH(missing);
    EXPECT_NO_MISMATCH(named);
    EXPECT_NO_MISMATCH(typed);
    EXPECT_NO_MISMATCH(formatted);
    EXPECT_NO_MISMATCH(scoped);
    std::printf("  %zu abbreviations shared by several registrations\n", shared);
}

// c15.tone is a protocol and an FT_PROTOCOL field of c15; the registry's by-name lookup answers
// the protocol, and so does the manager, whose protocol c15.tone has its fields.
TEST(LiveRegistry, AnAbbreviationOfAProtocolAndAFieldReadsAsTheProtocol) {
    Halvik::Dorrant::IP::TokenManager manager(&RegistryModel::Open());
    for (const char* name : {"c15.tone", "c15.inc_gwe", "c15.out_gwe"}) {
        const header_field_info* answer = proto_registrar_get_byname(name);
        if (!answer) GTEST_SKIP() << "this libwireshark has no " << name;
        ASSERT_TRUE(proto_registrar_is_protocol(answer->id)) << name;
        const auto found = manager.FindTokenDefinition(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->Type(), TokenType::Protocol) << name;
        EXPECT_EQ(found->DisplayName(), answer->name) << name;
        EXPECT_EQ(found->Scope(), nullptr) << name;
        std::size_t scoped = 0;
        for (const auto& field : *manager.Definitions())
            scoped += field->Scope() == manager.FindProtocolDefinition(name);
        EXPECT_GT(scoped, 10u) << name;
    }
}

// Every protocol listed has a count of the fields registered under it (what `tokencat --live
// fields P` prints as its # line), those registered in name only (0) and those that share a
// filter name too, which the registry's lookup by filter name does not know.
TEST(LiveRegistry, EveryProtocolHasACountOfItsRegisteredFields) {
    RegistryModel& model = RegistryModel::Open();
    Halvik::Dorrant::IP::TokenManager manager(&model);
    Mismatches uncounted;
    std::set<std::string> scopes;
    for (const auto& field : *manager.Definitions())
        if (field->Scope()) scopes.insert(field->Scope()->Designator().value_or(""));
    std::size_t nameOnly = 0, protocols = 0, listingNone = 0;
    for (const auto& protocol : *manager.Protocols()) {
        ++protocols;
        const std::string name = protocol->Designator().value_or("");
        const auto registered = model.FieldsRegisteredUnder(name);
        if (!registered) uncounted.Add(name);
        nameOnly += proto_get_id_by_filter_name(name.c_str()) < 0;
        listingNone += registered.value_or(0) > 0 && !scopes.count(name);
    }
    EXPECT_GT(protocols, 1000u);
    EXPECT_NO_MISMATCH(uncounted);
    EXPECT_FALSE(model.FieldsRegisteredUnder("no-such-protocol"));
    EXPECT_GT(model.FieldsRegisteredUnder("tcp").value_or(0), 100u);
    std::printf(
        "  %zu protocols unknown to the lookup by filter name; %zu register fields and are the "
        "scope of none\n",
        nameOnly, listingNone);
}

TEST_F(LiveCatalogue, TcpPortBelongsToTheListedTcp) {
    const auto port = sManager->FindTokenDefinition("tcp.port");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->DisplayName(), "Source or Destination Port");
    // BASE_PT_TCP, a port base, has no format of its own.
    EXPECT_EQ(port->Format(), Halvik::Dorrant::IP::TokenFormat::Default);
    ASSERT_NE(port->Scope(), nullptr);
    EXPECT_EQ(port->Scope()->Designator(), "tcp");
    EXPECT_EQ(port->Scope(), sManager->FindProtocolDefinition("tcp"));
    EXPECT_EQ(port->Scope()->DisplayName(), "Transmission Control Protocol");
}

TEST_F(LiveCatalogue, WalksAndEnumerationsHandEveryIteratorBack) {
    RegistryModel& model = RegistryModel::Open();
    sManager->Definitions();
    EXPECT_EQ(model.IteratorsLive(), 0u);
    std::size_t walked = 0;
    {
        TokenDefinitionEnumerable fields(&model, KOSM::kProtocolFieldType);
        auto enumerator = fields.GetEnumerator();
        while (enumerator->MoveNext() && walked < 10) ++walked;
        EXPECT_EQ(model.IteratorsLive(), 1u);
    }
    EXPECT_EQ(walked, 10u);
    EXPECT_EQ(model.IteratorsLive(), 0u);
    // The lazy walk meets every registration, duplicates included, without scopes.
    std::size_t all = 0, scoped = 0;
    for (const auto& definition : TokenDefinitionEnumerable(&model, KOSM::kProtocolFieldType)) {
        ++all;
        scoped += definition->Scope() != nullptr;
    }
    EXPECT_GE(all, Fields().fields.size());
    EXPECT_EQ(scoped, 0u);
    EXPECT_EQ(model.IteratorsLive(), 0u);
}

}  // namespace
