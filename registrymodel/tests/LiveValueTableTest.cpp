// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The registry's value tables, through the library's consumer and against `tshark -G values`.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CatalogueLoader.h"
#include "Dump.h"
#include "MemoryNetworkModel.h"
#include "RegistryModel.h"
#include "values/VValueTableConsumer.h"

namespace {

using registrymodel::RegistryModel;

// The records a table hands over, as they came: text, format and value bytes.
struct Record {
    std::optional<std::string> designator;
    KOSM::VTokenFormat format;
    std::string bytes;
    bool operator==(const Record&) const = default;
};

class RecordingSink final : public KOSM::IValueTableDefinition {
  public:
    KOSM::VResult AddValueDefinition(KOSM::VValueDefinition* definition) override {
        records.push_back(
            {definition->designator ? std::optional<std::string>(definition->designator)
                                    : std::nullopt,
             definition->format,
             std::string(static_cast<const char*>(definition->valueData), definition->valueSize)});
        return 0;
    }
    std::vector<Record> records;
};

std::vector<std::pair<std::int32_t, std::string>> ValuesOf(const std::string& abbreviation) {
    VValueTableConsumer consumer;
    const auto count = RegistryModel::Open().ReportValueTable(abbreviation, consumer);
    EXPECT_TRUE(count.has_value()) << abbreviation;
    std::vector<std::pair<std::int32_t, std::string>> values;
    for (const auto& value : *consumer.GetValueDefinitions())
        values.emplace_back(value->ValueAsInt(), value->Designator().value_or("(absent)"));
    EXPECT_EQ(count.value_or(0), values.size());
    return values;
}

bool Holds(const std::vector<std::pair<std::int32_t, std::string>>& values, std::int32_t value,
           const std::string& text) {
    for (const auto& entry : values) {
        if (entry == std::pair(value, text)) return true;
    }
    return false;
}

TEST(LiveValueTables, ReachTheConsumerOneValueAtATime) {
    EXPECT_TRUE(Holds(ValuesOf("ip.proto"), 6, "TCP"));  // extended value_string
    EXPECT_TRUE(Holds(ValuesOf("ip.proto"), 17, "UDP"));
    const auto syn = ValuesOf("tcp.flags.syn");  // true/false strings
    EXPECT_EQ(syn, (std::vector<std::pair<std::int32_t, std::string>>{{1, "Set"}, {0, "Not set"}}));
    EXPECT_TRUE(Holds(ValuesOf("tcp.option_kind"), 2, "Maximum Segment Size"));
    // A range string gives one value per range, its low end.
    EXPECT_TRUE(Holds(ValuesOf("tls.quic.parameter.google.quic_version"), 0x45474700, "Quant"));
    // A 64-bit value wider than 32 bits comes in 8 bytes, and so reads as 0.
    EXPECT_TRUE(Holds(ValuesOf("etsi_cat.comp_tlv.aid.rid"), 0, "ETSI"));
}

TEST(LiveValueTables, ValuesTakeTheirFieldsFormatAndWidth) {
    RecordingSink proto, syn, rid;
    RegistryModel& model = RegistryModel::Open();
    ASSERT_TRUE(model.ReportValueTable("ip.proto", proto));
    ASSERT_TRUE(model.ReportValueTable("tcp.flags.syn", syn));
    ASSERT_TRUE(model.ReportValueTable("etsi_cat.comp_tlv.aid.rid", rid));
    ASSERT_FALSE(proto.records.empty());
    ASSERT_FALSE(rid.records.empty());
    EXPECT_EQ(proto.records[6], (Record{"TCP", 1, std::string("\x06\0\0\0", 4)}));  // BASE_DEC
    EXPECT_EQ(syn.records[0], (Record{"Set", 8, std::string("\x01\0\0\0", 4)}));    // boolean
    EXPECT_EQ(rid.records[0].bytes.size(), 8u);  // 687194767369, as the dump prints it
    EXPECT_EQ(rid.records[0].bytes, std::string("\x09\x00\x00\x00\xa0\x00\x00\x00", 8));
    // Sized exactly: the consumer decodes the 4-byte ones.
    VValueTableConsumer consumer;
    model.ReportValueTable("ip.proto", consumer);
    EXPECT_EQ(consumer.GetValueDefinitions()->at(6)->Format(),
              Halvik::Dorrant::IP::TokenFormat::Decimal);
}

TEST(LiveValueTables, FieldsWithoutTablesGiveNoValuesAndUnknownNamesNone) {
    RegistryModel& model = RegistryModel::Open();
    RecordingSink sink;
    EXPECT_EQ(model.ReportValueTable("tcp.port", sink), 0u);      // no strings
    EXPECT_EQ(model.ReportValueTable("tcp", sink), 0u);           // a protocol
    EXPECT_EQ(model.ReportValueTable("frame.number", sink), 0u);  // a frame number
    EXPECT_EQ(model.ReportValueTable("no.such.field", sink), std::nullopt);
    EXPECT_EQ(model.ReportValueTable("", sink), std::nullopt);
    EXPECT_EQ(model.ReportValueTable(std::string_view("ip.proto\0x", 10), sink), std::nullopt);
    EXPECT_TRUE(sink.records.empty());
}

// Every table the dump prints, loaded as the catalogue loader reads a dump, holds the same
// records in the same order as the registry hands over: texts, format codes and value bytes;
// several fields sharing an abbreviation give the values of each, one table after the other.
TEST(LiveValueTables, MatchTheDumpRecordForRecord) {
    if (!registrytest::HaveTshark()) GTEST_SKIP() << "no tshark to compare with";
    memorymodel::MemoryNetworkModel dumped;
    dumped.SetJournaling(false);
    memorymodel::CatalogueLoader loader(dumped);
    loader.Load(registrytest::Fields().text, "tshark -G fields");
    {
        const std::string values = registrytest::RunTshark("values");
        loader.Load(values, "tshark -G values");
    }
    loader.Finish();
    ASSERT_GT(loader.Counts().valueTables, 10000u);
    RegistryModel& model = RegistryModel::Open();
    std::size_t tables = 0, mismatched = 0, values = 0;
    std::ostringstream first;
    for (const auto& row : registrytest::Fields().fields) {
        const int id = loader.IdOf(row.abbreviation);
        ASSERT_GE(id, 0) << row.abbreviation;
        RecordingSink expected, live;
        dumped.ReportValueTable(id, expected);
        const auto count = model.ReportValueTable(row.abbreviation, live);
        ASSERT_TRUE(count.has_value()) << row.abbreviation;
        tables += !live.records.empty();
        values += live.records.size();
        // Values take the format of the field whose table holds them; the loader gives all the
        // values of a shared abbreviation the format of its first field.
        if (registrytest::IsSharedAbbreviation(row.abbreviation)) {
            for (auto* records : {&live.records, &expected.records}) {
                for (Record& record : *records) record.format = 0;
            }
        }
        if (live.records != expected.records && mismatched++ < 10) {
            first << "  " << row.abbreviation << ": " << live.records.size() << " values, dumped "
                  << expected.records.size();
            for (std::size_t i = 0; i < live.records.size() && i < expected.records.size(); ++i) {
                const Record& a = live.records[i];
                const Record& b = expected.records[i];
                if (a == b) continue;
                first << "; #" << i << " '" << a.designator.value_or("(absent)") << "' format "
                      << a.format << ", dumped '" << b.designator.value_or("(absent)")
                      << "' format " << b.format << (a.bytes == b.bytes ? "" : ", other bytes");
                break;
            }
            first << '\n';
        }
    }
    EXPECT_EQ(mismatched, 0u) << first.str();
    EXPECT_EQ(tables, loader.Counts().valueTables);
    EXPECT_EQ(values, loader.Counts().values);
}

}  // namespace
