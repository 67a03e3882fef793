/*
 * Feeds tab-separated catalogue text to a CatalogueLoader and checks what can be read back from
 * the in-memory model it fills. The usual path is one or more Load calls, one Finish, then
 * questions to the loader (ids, counts, warnings), to the TokenManager (definitions and scopes)
 * and to the model (value tables). Sources may come in any order, so results are read only after
 * Finish. Malformed text makes Load throw a LoadError; repeated rows and over-long designators
 * leave warnings instead. The Loaded bundle carries this state, except where a load has to throw
 * or the model has to outlive its loader.
 */
#include "CatalogueLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "Fixture.h"
#include "MemoryNetworkModel.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenManager.h"
#include "values/VValueTableConsumer.h"

namespace {

using namespace testing_support;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;
using memorymodel::CatalogueLoader;
using memorymodel::LoadError;

// The model must stay the first member: the loader and the manager are both built on it, and
// members are initialised in declaration order. The manager exists before anything is loaded,
// which works because it reads the model at its first request, not when constructed; ask it
// nothing before Finish.
struct Loaded {
    MemoryNetworkModel model;
    CatalogueLoader loader{model};
    TokenManager manager{&model};

    // The loader turns the designator into the model's id, the model reports that id's table to
    // the consumer, and the pairs come out in the order reported. Duplicates stay, so callers can
    // compare order and repeats as well as content.
    std::vector<std::pair<std::string, int>> ValuesOf(const std::string& designator) {
        VValueTableConsumer consumer;
        model.ReportValueTable(loader.IdOf(designator), consumer);
        std::vector<std::pair<std::string, int>> out;
        for (const auto& value : *consumer.GetValueDefinitions())
            out.emplace_back(*value->Designator(), value->ValueAsInt());
        return out;
    }
};

TEST(CatalogueLoader, RealFormatExcerptGivesBackTheFullAbbreviations) {
    Loaded catalogue;
    for (const char* name : {"fields-excerpt.tsv", "values-excerpt.tsv"}) {
        // Binary mode keeps the line ends as they are in the file, so the loader itself has to
        // deal with them on every platform.
        std::ifstream in(std::string(HDIP_TEST_DATA) + "/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        catalogue.loader.Load(in, name);
    }
    catalogue.loader.Finish();
    const auto& counts = catalogue.loader.Counts();
    EXPECT_EQ(counts.protocols, 3u);
    EXPECT_EQ(counts.fields, 5u);
    // The unscoped field is vlan.id, looked up further down: it is loaded and can be found, but
    // its scope is null.
    EXPECT_EQ(counts.unscopedFields, 1u);
    EXPECT_EQ(counts.valuesOfUnknownFields, 1u);

    TokenManager& manager = catalogue.manager;
    const auto type = manager.FindDefinition("eth.type");
    ASSERT_NE(type, nullptr);
    // This compares pointers, not names: the field's scope has to be the very object that the
    // protocol lookup returns.
    EXPECT_EQ(manager.FindTokenDefinition("eth.type")->Scope(),
              manager.FindProtocolDefinition("eth"));
    EXPECT_EQ(manager.FindTokenDefinition("eth.type")->Format(), TokenFormat::Hexadecimal);
    EXPECT_EQ(manager.FindTokenDefinition("eth.dst")->Format(), TokenFormat::Bytes);
    EXPECT_EQ(manager.FindTokenDefinition("eth.lg")->Format(), TokenFormat::Boolean);
    EXPECT_EQ(manager.FindProtocolDefinition("eth")->DisplayName(), "Ethernet II");  // first wins
    const auto msgtype = manager.FindTokenDefinition("gsm_a.bssmap.msgtype");
    ASSERT_NE(msgtype, nullptr);
    // The protocol's own designator contains a dot, so cutting the field's name at its first dot
    // would give the wrong scope, gsm_a.
    EXPECT_EQ(msgtype->Scope()->Designator(), "gsm_a.bssmap");
    const auto orphan = manager.FindTokenDefinition("vlan.id");  // outside its protocol's prefix
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->Scope(), nullptr);

    // 0x800 and 2048 are the same number, and both entries stay: equal values under different
    // texts are not merged. The entry that is too wide keeps its place and text but reads as 0,
    // and the range is a single entry with a single number.
    EXPECT_EQ(catalogue.ValuesOf("eth.type"),
              (std::vector<std::pair<std::string, int>>{
                  {"IPv4", 0x800},
                  {"IPv4 again", 2048},
                  {"IPv6\twith a tab", 0x86dd},
                  {"Loopback, a text that\ncontinues on the next line", 0x9000},
                  {"Too wide", 0},
                  {"A range", 0x600}}));
    // A true/false field gets two ordinary values, the text for 1 listed before the text for 0.
    EXPECT_EQ(catalogue.ValuesOf("eth.lg"),
              (std::vector<std::pair<std::string, int>>{{"Locally administered", 1},
                                                        {"Globally unique", 0}}));
    // Both come back as plain integers: 'B' is 66 and 0x15 is 21.
    EXPECT_EQ(catalogue.ValuesOf("gsm_a.bssmap.msgtype"),
              (std::vector<std::pair<std::string, int>>{{"Byte B", 'B'}, {"Byte 21", 0x15}}));
}

TEST(CatalogueLoader, SampleCatalogueHoldsEveryTokenType) {
    Loaded catalogue;
    catalogue.loader.Load(memorymodel::SampleCatalogue(), "sample");
    catalogue.loader.Finish();
    for (const char* protocol :
         {"eth", "arp", "ip", "ipv6", "icmp", "tcp", "udp", "dns", "http", "tls"}) {
        EXPECT_NE(catalogue.manager.FindProtocolDefinition(protocol), nullptr) << protocol;
    }
    EXPECT_EQ(catalogue.loader.Counts().unscopedFields, 0u);
    EXPECT_EQ(catalogue.manager.FindTokenDefinition("tcp.port")->Scope()->Designator(), "tcp");
    // The manager walks only protocols and fields, so these two types are enumerated straight from
    // the model.
    for (KOSM::VTokenType type : {KOSM::kSocketPropertyType, KOSM::kPacketTypeType}) {
        TokenDefinitionEnumerable all(&catalogue.model, type);
        std::size_t count = 0;
        // has_value() adds 1 or 0, so a definition without a designator does not help to reach the
        // minimum of three.
        for (const auto& definition : all) count += definition->Designator().has_value();
        EXPECT_GE(count, 3u) << type;
    }
    EXPECT_FALSE(catalogue.ValuesOf("ip.proto").empty());
}

// Each row is a whole source whose Load must throw; Finish is never reached. The same tests pin
// the exact wording, so a changed message has to be changed here too.
TEST(CatalogueLoader, NamesEachMalformedLineBySourceLineAndReason) {
    using namespace std::string_view_literals;
    // Rows with an embedded NUL need the sv suffix: a plain literal converted to string_view would
    // end at the NUL. Byte positions count from 1 within the row, not the source: in "F, tab, A,
    // tab, tcp.a" the text takes nine bytes, so the NUL after it is byte 10.
    const struct {
        std::string_view text;
        std::size_t line;
        const char* reason;
    } kRows[] = {
        {"P\tEthernet\teth\nX\tsomething\n", 2, "unknown row kind 'X'"},
        {"P\tEthernet\n", 1, "a definition row needs a name and an abbreviation"},
        {"P\tEthernet\t\n", 1, "empty abbreviation"},
        {"F\tType\teth.type\tFT_UINT16\n", 1,
         "a field row needs a name, an abbreviation, a type, a protocol and a base"},
        {"F\tType\t\tFT_UINT16\teth\tBASE_HEX\n", 1, "empty abbreviation"},
        {"\n\nV\teth.type\t1\n", 3, "a value row needs a field, a value and a text"},
        {"V\teth.type\tone\tOne\n", 1, "'one' is not a number"},
        {"V\teth.type\t'ab'\tTwo letters\n", 1, "''ab'' is not a number"},
        {"V\teth.type\t99999999999999999999\tHuge\n", 1, "'99999999999999999999' is not a number"},
        {"R\teth.type\t1\tOne\n", 1, "a range row needs a field, a low and a high end, and a text"},
        {"T\teth.type\tyes\n", 1, "a true/false row needs a field and two texts"},
        {"P\tEthernet\teth\nstray text\n", 2,
         "a line with no columns (no tab) where a row was expected"},
        {"", 0, "empty: no rows"},
        {"\r\n\n", 2, "empty: no rows"},
        {"P\tEthernet\teth\nF\tType\teth.type\tFT_UINT16\teth\tBASE_HEX", 2,
         "truncated: the last line has no line end"},
        // Read as a native text, tcp.a<NUL>b would be tcp.a.
        {"P\tTCP\ttcp\nF\tA\ttcp.a\0b\tFT_UINT8\ttcp\tBASE_DEC\n"sv, 2,
         "a NUL byte at byte 10 of the row"},
        {"V\tx.kind\t7\tSeven\0\n"sv, 1, "a NUL byte at byte 17 of the row"},
    };
    // A fresh model and loader for each row, so nothing left by a load that failed halfway can
    // affect the next one.
    for (const auto& row : kRows) {
        MemoryNetworkModel model;
        CatalogueLoader loader(model);
        try {
            loader.Load(row.text, "bad.tsv");
            // Reached only when Load returned without throwing; otherwise a source wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "loaded: " << row.text;
        } catch (const LoadError& error) {
            EXPECT_EQ(error.Source(), "bad.tsv");
            EXPECT_EQ(error.Line(), row.line) << row.text;
            EXPECT_EQ(error.Reason(), row.reason) << row.text;
            const std::string at = row.line ? ":" + std::to_string(row.line) : "";
            EXPECT_EQ(std::string(error.what()), "bad.tsv" + at + ": " + row.reason);
        }
    }
}

// Uses EXPECT because ASSERT macros return void and cannot stand in a function with a result; a
// file that does not open therefore gives an empty string and a recorded failure. The streambuf
// iterators copy every byte, white space included.
std::string ReadFile(const std::string& name) {
    std::ifstream in(std::string(HDIP_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything a catalogue holds, one line per definition and value, in the model's order.
std::vector<std::string> Everything(Loaded& catalogue) {
    std::vector<std::string> out;
    for (KOSM::VTokenType type : {KOSM::kProtocolType, KOSM::kProtocolFieldType}) {
        // Enumerates the model directly, so the manager's caches play no part in the comparison.
        // The temporary enumerable lives until the loop ends, as range-for binds it to a
        // reference.
        for (const auto& definition : TokenDefinitionEnumerable(&catalogue.model, type)) {
            const std::string designator = definition->Designator().value_or("(none)");
            // The columns are designator, display name, format number and scope, the last one
            // empty for a definition without scope. A difference in any of them makes two
            // catalogues unequal.
            out.push_back(designator + "|" + definition->DisplayName().value_or("(none)") + "|" +
                          std::to_string(static_cast<int>(definition->Format())) + "|" +
                          (definition->Scope() ? *definition->Scope()->Designator() : ""));
            for (const auto& [text, value] : catalogue.ValuesOf(designator))
                out.push_back("  " + std::to_string(value) + " " + text);
        }
    }
    return out;
}

TEST(CatalogueLoader, AnyOrderOfTheDumpsLoadsTheSameCatalogue) {
    const std::string fields = ReadFile("fields-excerpt.tsv");
    const std::string values = ReadFile("values-excerpt.tsv");
    // Finish runs once, after the last source: values read before their field can only be settled
    // when all the sources are in.
    const auto load = [](Loaded& catalogue, const std::vector<std::string>& sources) {
        for (const auto& source : sources) catalogue.loader.Load(source, "source");
        catalogue.loader.Finish();
    };
    Loaded expected;
    load(expected, {fields, values});
    const auto& counts = expected.loader.Counts();
    // Fixed numbers for the reference load, so that the comparisons below cannot succeed on two
    // empty catalogues.
    ASSERT_EQ(counts.valueTables, 3u);
    ASSERT_EQ(counts.values, 10u);
    // The values first, as two sources or as one; and the continued text right after a value
    // of a field not known yet.
    for (const auto& sources :
         std::vector<std::vector<std::string>>{{values, fields}, {values + fields}}) {
        Loaded catalogue;
        load(catalogue, sources);
        const auto& got = catalogue.loader.Counts();
        EXPECT_EQ(got.valueTables, counts.valueTables);
        EXPECT_EQ(got.values, counts.values);
        EXPECT_EQ(got.valuesOfUnknownFields, counts.valuesOfUnknownFields);
        EXPECT_EQ(got.fields, counts.fields);
        EXPECT_EQ(Everything(catalogue), Everything(expected));
    }
    // What the real dump holds: a text continued on the next line, of the first value of its
    // field, read before the field.
    Loaded continued;
    // The continuation line has no tab and would be refused after a definition row. Here it must
    // join the waiting value's text although the field arrives only with the second source.
    load(continued, {"V\tx.kind\t7\tSeven, and\nmore\n",
                     "P\tX\tx\nF\tKind\tx.kind\tFT_UINT8\tx\tBASE_DEC\t0x0\t\n"});
    EXPECT_EQ(continued.ValuesOf("x.kind"),
              (std::vector<std::pair<std::string, int>>{{"Seven, and\nmore", 7}}));
    // The values alone: every value row of an unknown field, none an error.
    Loaded alone;
    load(alone, {values});
    // The 10 values loaded above plus the one of an unknown field make 11 rows; without the
    // fields, all of them count as unknown.
    EXPECT_EQ(alone.loader.Counts().valuesOfUnknownFields, 11u);
    EXPECT_EQ(alone.loader.Counts().values, 0u);
}

// As the real dump has it: c15.tone is an FT_PROTOCOL field of c15, listed before the protocol
// c15.tone, whose fields name it in their protocol column.
TEST(CatalogueLoader, AProtocolWhoseDesignatorIsAlsoAFieldsKeepsItsFields) {
    Loaded catalogue;
    catalogue.loader.Load(
        "P\tC15\tc15\nF\tC15 Tone\tc15.tone\tFT_PROTOCOL\tc15\t\t0x0\t\n"
        "P\tC15 Tone\tc15.tone\nF\tTone ID\tc15.tone.tone_id\tFT_UINT8\tc15.tone\tBASE_DEC\t0x0\t\n"
        "V\tc15.tone.tone_id\t1\tDial\n",
        "c15.tsv");
    catalogue.loader.Finish();
    TokenManager& manager = catalogue.manager;
    // Two definitions now answer to c15.tone. The protocol lookup must give the protocol, and
    // tone_id must be scoped to it rather than to the field listed earlier.
    const auto protocol = manager.FindProtocolDefinition("c15.tone");
    const auto field = manager.FindTokenDefinition("c15.tone.tone_id");
    ASSERT_NE(protocol, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Scope(), protocol);
    EXPECT_EQ(catalogue.loader.Counts().unscopedFields, 0u);
    EXPECT_EQ(catalogue.ValuesOf("c15.tone.tone_id"),
              (std::vector<std::pair<std::string, int>>{{"Dial", 1}}));
    // The field of the same designator is c15's, and is what the designator's id names.
    const auto same = manager.FindTokenDefinition("c15.tone");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->Type(), TokenType::ProtocolField);
    EXPECT_EQ(same->Scope(), manager.FindProtocolDefinition("c15"));
    // Ids follow the order of the definition rows: c15 is 0 and the field c15.tone is 1. The
    // protocol c15.tone comes third and must not take over the designator's entry.
    EXPECT_EQ(catalogue.loader.IdOf("c15.tone"), 1);
    EXPECT_EQ(catalogue.loader.IdOf("c15"), 0);
}

// The same dump given twice loads what it loads once: its rows again are skipped and counted,
// with one warning a source. Within one source equal rows are no repeat (the dump lists the
// values of every field sharing an abbreviation, one after the other).
TEST(CatalogueLoader, ASourceRepeatingAnEarlierOneAddsNothingTwice) {
    const std::string fields = ReadFile("fields-excerpt.tsv");
    const std::string values = ReadFile("values-excerpt.tsv");
    Loaded once, twice;
    once.loader.Load(fields, "fields.tsv");
    once.loader.Load(values, "values.tsv");
    once.loader.Finish();
    for (const auto* name : {"fields.tsv", "values.tsv", "fields.tsv", "values.tsv"})
        twice.loader.Load(name[0] == 'f' ? fields : values, name);
    twice.loader.Finish();
    EXPECT_EQ(Everything(twice), Everything(once));
    // A copy, not a reference, because the variable is assigned the counts of another loader
    // further down.
    auto counts = twice.loader.Counts();
    EXPECT_GT(counts.repeatedRows, 0u);
    EXPECT_EQ(counts.protocols, once.loader.Counts().protocols);
    EXPECT_EQ(counts.fields, once.loader.Counts().fields);
    EXPECT_EQ(counts.values, once.loader.Counts().values);
    const auto& warnings = twice.loader.Warnings();
    // Four loads but two warnings: only the second load of each source repeats anything.
    ASSERT_EQ(warnings.size(), 2u);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // number after the source name is the line of the first repeated row.
    EXPECT_EQ(warnings[0].rfind("fields.tsv:1: ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(" rows (this the first) repeat rows of an earlier catalogue"),
              std::string::npos)
        << warnings[0];
    EXPECT_EQ(warnings[1].rfind("values.tsv:2: ", 0), 0u) << warnings[1];

    Loaded mixed;
    mixed.loader.Load(
        "P\tX\tx\nF\tKind\tx.kind\tFT_UINT8\tx\tBASE_DEC\t0x0\t\n"
        "V\tx.kind\t1\tOne\nV\tx.kind\t1\tOne\n",
        "first.tsv");
    // A new field and its values load; a known table's rows (and their continued text) and a
    // known field do not; a field row that differs from the known one is no repeat.
    mixed.loader.Load(
        "F\tKind\tx.kind\tFT_UINT8\tx\tBASE_DEC\t0x0\t\nV\tx.kind\t2\tTwo,\nand more\n"
        "F\tMode\tx.mode\tFT_UINT8\tx\tBASE_HEX\t0x0\t\nV\tx.mode\t3\tThree\n"
        "F\tKind\tx.kind\tFT_UINT8\tx\tBASE_HEX\t0x0\t\n",
        "second.tsv");
    mixed.loader.Finish();
    EXPECT_EQ(mixed.ValuesOf("x.kind"),
              (std::vector<std::pair<std::string, int>>{{"One", 1}, {"One", 1}}));
    EXPECT_EQ(mixed.ValuesOf("x.mode"), (std::vector<std::pair<std::string, int>>{{"Three", 3}}));
    counts = mixed.loader.Counts();
    // The two are the unchanged x.kind field row and the x.kind value 2, skipped because an
    // earlier source already gave that field its table, even though the value itself is new. Its
    // continuation line is not counted. The three fields are x.kind, x.mode and x.kind again with
    // BASE_HEX.
    EXPECT_EQ(counts.repeatedRows, 2u);
    EXPECT_EQ(counts.fields, 3u);
    ASSERT_EQ(mixed.loader.Warnings().size(), 1u);
    EXPECT_EQ(mixed.loader.Warnings()[0].rfind("second.tsv:1: 2 rows (this the first)", 0), 0u)
        << mixed.loader.Warnings()[0];
}

TEST(CatalogueLoader, NamesEachDesignatorTooLongForANativeText) {
    Loaded catalogue;
    const std::string fits(200, 'a');  // the whole buffer, no NUL: read whole
    // Behind the prefix "long." this makes 5 + 296 = 301 bytes; as a protocol with an x appended
    // it makes 297. Both sizes appear in the warnings below.
    const std::string tooLong(296, 'b');
    catalogue.loader.Load("P\tLong\tlong\nF\tFits\tlong." + fits +
                              "\tFT_UINT8\tlong\tBASE_DEC\nF\tCut\tlong." + tooLong +
                              "\tFT_UINT8\tlong\tBASE_DEC\nP\tCut too\t" + tooLong + "x\n",
                          "long.tsv");
    catalogue.loader.Finish();
    // An over-long designator does not stop the load: each one gives its own warning, with source,
    // line, full text and length.
    const auto& warnings = catalogue.loader.Warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind("long.tsv:3: the designator 'long." + tooLong + "' (301 bytes)", 0),
              0u)
        << warnings[0];
    EXPECT_EQ(warnings[1].rfind("long.tsv:4: the designator '" + tooLong + "x' (297 bytes)", 0), 0u)
        << warnings[1];
    EXPECT_NE(catalogue.manager.FindTokenDefinition("long." + fits), nullptr);
}

// A line holding just a carriage return has to count as empty; taken as a row, it would be a line
// without a tab after a definition row, which Load refuses.
TEST(CatalogueLoader, AcceptsCarriageReturnsAndEmptyLines) {
    Loaded catalogue;
    catalogue.loader.Load(
        "P\tEthernet\teth\r\n\r\nF\tType\teth.type\tFT_UINT16\teth\tBASE_HEX\t0x0\t\r\n", "crlf");
    EXPECT_NE(catalogue.manager.FindDefinition("eth.type"), nullptr);
}

// A value table is read from the text the model keeps when first asked for: after the loader
// and the caller's text are gone, and again after a read that failed.
TEST(CatalogueLoader, ValueTablesAreReadWhenFirstAskedForFromWhatTheModelKeeps) {
    MemoryNetworkModel model;
    int id = -1;
    {
        CatalogueLoader loader(model);
        std::string text =
            "P\tIPv4\tip\nF\tProtocol\tip.proto\tFT_UINT8\tip\tBASE_DEC\t0x0\t\n"
            "V\tip.proto\t1\tICMP\nV\tip.proto\t6\tTCP\n";
        loader.Load(text, "text");
        // Overwrites the caller's buffer before Finish: if the loader or the model still pointed
        // into it, the designators and values read below would be made of '#'.
        std::fill(text.begin(), text.end(), '#');
        loader.Finish();
        // The id is fetched while the loader still exists; after this block the model alone has to
        // answer for it.
        id = loader.IdOf("ip.proto");
    }
    const auto* values = model.ValuesOf(id);
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->size(), 2u);
    EXPECT_EQ((*values)[1].designator, "TCP");
    // The value 6 is held as four bytes, lowest first. The explicit length is needed because a
    // string built from the bare literal would stop at the first NUL.
    EXPECT_EQ((*values)[1].bytes, std::string("\x06\0\0\0", 4));
    // The same pointer shows that the second request returns the stored table instead of reading
    // the text again.
    EXPECT_EQ(model.ValuesOf(id), values);  // kept

    int calls = 0;
    // Replaces the table with a function that the model calls on demand; its first call fails as
    // if memory had run out.
    model.SetValues(id, [&calls]() -> std::vector<memorymodel::ValueSpec> {
        if (++calls == 1) throw std::bad_alloc();
        return {{"Only", 1, "\x01"}};
    });
    // A failed read must not be stored as an empty or finished table: the exception reaches the
    // caller and the next request tries again.
    EXPECT_THROW(model.ValuesOf(id), std::bad_alloc);
    ASSERT_NE(model.ValuesOf(id), nullptr);
    EXPECT_EQ(model.ValuesOf(id)->at(0).designator, "Only");
    // Three requests but two calls: one that threw and one that succeeded, whose result also
    // served the last request.
    EXPECT_EQ(calls, 2);
}

}  // namespace
