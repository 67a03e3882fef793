// The filter analysis told a field's type, aliases and full value tables (FieldFacts), over the
// sample catalogue with the types its dump rows carry (FieldFactsTable). The expected verdicts
// are those the analyser's compiler gives for the same filters on its registry (tshark 4.0).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CatalogueLoader.h"
#include "FieldFactsTable.h"
#include "FilterFixture.h"
#include "MemoryNetworkModel.h"
#include "filter/FieldFacts.h"
#include "filter/FieldType.h"
#include "filter/FieldValue.h"

namespace {

using namespace testing_support;
using Halvik::Dorrant::IP::FieldFacts;
using Halvik::Dorrant::IP::FieldType;
using Halvik::Dorrant::IP::FieldTypeBits;
using Halvik::Dorrant::IP::FieldTypeName;
using Halvik::Dorrant::IP::FieldTypeNamed;
using Halvik::Dorrant::IP::FieldValue;
using Halvik::Dorrant::IP::TokenManager;
using Verdict = FilterAnalyzer::Verdict;
using SuggestionKind = FilterAnalyzer::SuggestionKind;

// Two tables under one designator, a 64-bit value, ranges, a signed field.
constexpr std::string_view kTableRows =
    "P\tHandshake\ths\n"
    "F\tHandshake Type\ths.type\tFT_UINT8\ths\tBASE_DEC\t0x0\tSSLv2 message type\n"
    "V\ths.type\t2\tClient Master Key\n"
    "V\ths.type\t4\tServer Hello\n"
    "V\ths.type\t2\tServer Hello\n"
    "V\ths.type\t1\tClient Hello\n"
    "P\tSMB2\tsmb2\n"
    "F\tMessage ID\tsmb2.msg_id\tFT_UINT64\tsmb2\tBASE_HEX\t0x0\t\n"
    "V64\tsmb2.msg_id\t18446744073709551615\tunsolicited response\n"
    "P\tIEEE 1722\tieee1722\n"
    "F\tSubtype\tieee1722.subtype\tFT_UINT8\tieee1722\tBASE_HEX\t0x0\t\n"
    "R\tieee1722.subtype\t0x0\t0x0\tIEC 61883\n"
    "R\tieee1722.subtype\t0x8\t0x6d\tReserved\n"
    "P\tSigned\tsig\n"
    "F\tOffset\tsig.offset\tFT_INT32\tsig\tBASE_DEC\t0x0\t\n"
    "V64\tsig.offset\t-5\tBack five\n"
    "V64\tsig.offset\t-6\tBack\tsix\n";

// The model and the facts, loaded before any manager reads them.
class TypedModel {
  protected:
    TypedModel() : mLoader(mModel) {
        mModel.SetJournaling(false);
        for (const std::string_view rows :
             {memorymodel::SampleCatalogue(), kFilterRows, kTableRows}) {
            mLoader.Load(rows, "rows");
            mFacts.Load(rows);
        }
        mLoader.Finish();
        mFacts.Finish();
    }
    memorymodel::MemoryNetworkModel mModel;
    memorymodel::CatalogueLoader mLoader;
    memorymodel::FieldFactsTable mFacts;
};

class TypedCatalogue : private TypedModel {
  public:
    // Told no facts.
    FilterAnalyzer Analyzer() { return FilterAnalyzer(mFinder, Values()); }
    // Told the dump's facts, and ssl as an alias of tls.
    FilterAnalyzer Typed() {
        auto facts = mFacts.Reader();
        return FilterAnalyzer(mFinder, Values(), [facts](std::string_view name) {
            if (name == "ssl") {
                FieldFacts alias;
                alias.aliasOf = "tls";
                return std::optional<FieldFacts>(alias);
            }
            return facts(name);
        });
    }
    const TokenFinder& Finder() const { return mFinder; }
    const memorymodel::FieldFactsTable& Facts() const { return mFacts; }

  private:
    FilterAnalyzer::ValueTableReader Values() {
        return [this](const Halvik::Dorrant::IP::TokenDefinition& definition,
                      ::VValueTableConsumer& consumer) {
            const int id = mLoader.IdOf(definition.Designator().value_or(""));
            if (id < 0) return false;
            mModel.ReportValueTable(id, consumer);
            return true;
        };
    }
    TokenManager mManager{&mModel};
    TokenFinder mFinder{mManager};
};

// A value row, every member given (a host compiled with -Wextra warns of one left out).
FieldValue Value(std::uint64_t low, std::uint64_t high, bool isSigned = false,
                 std::string name = {}, std::string table = {}) {
    FieldValue value;
    value.low = low;
    value.high = high;
    value.isSigned = isSigned;
    value.name = std::move(name);
    value.table = std::move(table);
    return value;
}

struct VerdictCase {
    const char* filter;
    Verdict verdict;
};

void ExpectVerdicts(const FilterAnalyzer& analyzer, const std::vector<VerdictCase>& cases) {
    for (const auto& c : cases) {
        const auto analysis = analyzer.Analyze(c.filter);
        EXPECT_EQ(analysis.verdict, c.verdict)
            << c.filter << ": " << analysis.error.message << " at " << analysis.error.begin;
    }
}

// A field of the hexadecimal-decimal format takes neither contains, matches nor a slice, and
// only numbers and its value names: by its format alone, without a type.
TEST(FilterTypes, AHexadecimalDecimalFieldIsAnIntegerByItsFormat) {
    FilterCatalogue catalogue;
    ExpectVerdicts(catalogue.Analyzer(), {
                                             {"6lowpan.kind == 0x10", Verdict::Valid},
                                             {"6lowpan.kind == 16", Verdict::Valid},
                                             {"6lowpan.kind contains 10", Verdict::Invalid},
                                             {"6lowpan.kind matches \"1\"", Verdict::Invalid},
                                             {"6lowpan.kind ~ \"1\"", Verdict::Invalid},
                                             {"6lowpan.kind[0] == 1", Verdict::Invalid},
                                             {"6lowpan.kind == zz", Verdict::Invalid},
                                             {"6lowpan.kind == \"1\"", Verdict::Invalid},
                                         });
}

TEST(FilterTypes, ChecksWhatEachTypeTakes) {
    TypedCatalogue catalogue;
    ExpectVerdicts(
        catalogue.Typed(),
        {
            // Integers: operators, widths, strings.
            {"tcp.port == 443 && tcp.port & 0xff", Verdict::Valid},
            {"tcp.port + 1 == 81 and -tcp.port == 1", Verdict::Valid},
            {"tcp.port == 65535 and tcp.port == -1", Verdict::Valid},
            {"tcp.port contains 80", Verdict::Invalid},
            {"tcp.port matches \"8\"", Verdict::Invalid},
            {"tcp.port[0] == 1", Verdict::Invalid},
            {"tcp.port == 70000", Verdict::Invalid},
            {"tcp.port == \"443\"", Verdict::Invalid},
            {"ip.ttl == 255", Verdict::Valid},
            {"ip.ttl == 256", Verdict::Invalid},
            {"ip.proto == 300", Verdict::Invalid},
            {"ip.proto == TCP", Verdict::Valid},
            {"sig.offset == 2147483647 and sig.offset == -5", Verdict::Valid},
            {"sig.offset == 2147483648", Verdict::Invalid},
            {"smb2.msg_id == 18446744073709551615", Verdict::Valid},
            {"smb2.msg_id == 18446744073709551616", Verdict::Invalid},
            {"upper(ip.ttl) == \"A\"", Verdict::Invalid},
            {"upper(http.host) == \"A\"", Verdict::Valid},
            // Addresses.
            {"ip.src == 10.0.0.1 or ip.src == 10.0.0.0/8 or ip.src == 0.0.0.0/32", Verdict::Valid},
            {"ip.src == 10.0.0.256", Verdict::Invalid},
            {"ip.src == 102030405060708090.1.1.1", Verdict::Invalid},
            {"ip.src == 10.0.0.0/33", Verdict::Invalid},
            {"ip.src == fe80::1", Verdict::Invalid},
            {"ip.src == \"10.0.0.1\"", Verdict::Invalid},
            {"ip.src == 1 or ip", Verdict::Invalid},
            {"ip.src == www.example.com", Verdict::Valid},  // a host name
            {"ip.src contains 10", Verdict::Invalid},
            {"ip.src & 1 or ip", Verdict::Invalid},
            {"ip.src[0] == 10", Verdict::Valid},
            {"ipv6.src == fe80::1/64 or ipv6.src == ::ffff:1.2.3.4", Verdict::Valid},
            {"ipv6.src == 10.0.0.1 or ip", Verdict::Invalid},
            {"ipv6.src == fe80::1/129", Verdict::Invalid},
            {"eth.src == 00:11:22:33:44:55 or eth.src == 0011.2233.4455", Verdict::Valid},
            {"eth.src == 00:11:22:33:44 && eth", Verdict::Invalid},
            {"eth.src == 00:11:22:33:44:55:66", Verdict::Invalid},
            {"eth.src contains 00:11", Verdict::Valid},
            // Fields beside fields.
            {"ip.src == tcp.port", Verdict::Invalid},
            {"ip.src == ip.dst and tcp.port == udp.port", Verdict::Valid},
            {"tcp.port == tcp.flags.syn", Verdict::Valid},
            {"tcp.flags.syn == tcp.port", Verdict::Invalid},
            {"http.host == dns.qry.name", Verdict::Valid},
            {"http.host == ip.src", Verdict::Invalid},
            // Times, labels.
            {"frame.time == \"2024-01-01 00:00:00\"", Verdict::Valid},
            {"frame.time == \"Jan  1, 2024 00:00:00\"", Verdict::Valid},
            {"frame.time == 1", Verdict::Invalid},
            {"frame.time == \"x\"", Verdict::Invalid},
            {"_ws.expert", Verdict::Valid},
            {"_ws.expert == 1", Verdict::Invalid},
            {"_ws.expert in {1}", Verdict::Invalid},
            {"_ws.expert[0] == 1", Verdict::Invalid},
            // Booleans.
            {"tcp.flags.syn == 1 and tcp.flags.syn == True", Verdict::Valid},
            {"tcp.flags.syn contains 1", Verdict::Invalid},
        });
}

// What typing on can still make right is incomplete at the end of the text, not invalid.
TEST(FilterTypes, ALiteralCutShortIsIncomplete) {
    TypedCatalogue catalogue;
    ExpectVerdicts(catalogue.Typed(), {
                                          {"ip.src == 10.0", Verdict::Incomplete},
                                          {"ip.src == 10.0.0", Verdict::Incomplete},
                                          {"ipv6.src == fe80:", Verdict::Incomplete},
                                          {"ipv6.src == ::ffff:1.2", Verdict::Incomplete},
                                          {"ipv6.src == 10.0.0.1", Verdict::Invalid},
                                          {"ipv6.src == 10", Verdict::Incomplete},
                                          {"eth.src == 00:11:22:33:44", Verdict::Incomplete},
                                          {"ip.ttl == 2560", Verdict::Invalid},
                                      });
}

// Without a reader of facts, and for a name the reader tells nothing of, the checks of formats.
TEST(FilterTypes, NoTypeToldIsTheAnalysisByFormat) {
    TypedCatalogue catalogue;
    ExpectVerdicts(catalogue.Analyzer(), {
                                             {"tcp.port contains 80", Verdict::Valid},
                                             {"ip.ttl == 256", Verdict::Valid},
                                             {"ip.src == 10.0.0.256", Verdict::Valid},
                                             {"ip.src == tcp.port", Verdict::Valid},
                                             {"ssl", Verdict::Invalid},
                                         });
    const FilterAnalyzer untold(catalogue.Finder(), {},
                                [](std::string_view) { return std::optional<FieldFacts>(); });
    ExpectVerdicts(untold, {{"tcp.port contains 80", Verdict::Valid},
                            {"ip.ttl contains 1", Verdict::Invalid}});
}

TEST(FilterTypes, AnAliasReadsAsItsCurrentName) {
    TypedCatalogue catalogue;
    const auto analysis = catalogue.Typed().Analyze("ssl");
    EXPECT_EQ(analysis.verdict, Verdict::Valid);
    ASSERT_EQ(analysis.tokens.size(), 1u);
    ASSERT_TRUE(analysis.tokens[0].definition);
    EXPECT_EQ(analysis.tokens[0].definition->Designator(), "tls");
    EXPECT_EQ(analysis.tokens[0].kind, FilterAnalyzer::TokenKind::Protocol);
}

TEST(FilterTypes, ANameTypedUnderAnAliasIsIncompleteWhileItCanGoOn) {
    TypedCatalogue catalogue;
    const auto analyzer = catalogue.Typed();
    const struct {
        const char* filter;
        Verdict verdict;
    } cases[] = {
        {"ssl.handshake.type == 1", Verdict::Valid},
        {"ssl.hand", Verdict::Incomplete},  // ssl.handshake.type
        {"ssl.handshake.", Verdict::Incomplete},
        {"tcp and ssl.rec", Verdict::Incomplete},
        {"ssl.handshake.x", Verdict::Invalid},  // nothing under tls goes on so
        {"ssl.x.", Verdict::Invalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyzer.Analyze(c.filter).verdict, c.verdict) << c.filter;
    // Told no alias, an old name is unknown.
    EXPECT_EQ(catalogue.Analyzer().Analyze("ssl.hand").verdict, Verdict::Invalid);
}

TEST(FilterTypes, CompletionOffersTheOperatorsOfTheType) {
    TypedCatalogue catalogue;
    const FilterAnalyzer analyzer = catalogue.Typed();
    auto operators = [&](const std::string& filter) {
        std::vector<std::string> texts;
        for (const auto& s : analyzer.Analyze(filter, filter.size(), 100).completion.suggestions)
            if (s.kind == SuggestionKind::Operator) texts.push_back(s.text);
        return texts;
    };
    auto has = [](const std::vector<std::string>& texts, const char* text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    const auto port = operators("tcp.port ");
    EXPECT_TRUE(has(port, "==") && has(port, "&"));
    EXPECT_FALSE(has(port, "contains") || has(port, "matches") || has(port, "["));
    const auto address = operators("ip.src ");
    EXPECT_TRUE(has(address, "==") && has(address, "["));
    EXPECT_FALSE(has(address, "contains") || has(address, "&"));
    const auto host = operators("http.host ");
    EXPECT_TRUE(has(host, "contains") && has(host, "matches"));
    // The field's type beside its name.
    const auto fields = analyzer.Analyze("ip.s", 4).completion.suggestions;
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields[0].text, "ip.src");
    EXPECT_EQ(fields[0].detail, "Source Address (ipv4)");
    const auto label = operators("_ws.expert ");
    EXPECT_FALSE(has(label, "==") || has(label, "in"));
}

// Values as the analyser has them: 64 bits, ranges by their low end, merged tables named.
TEST(FilterTypes, CompletionOffersFullValuesAndNamesTheirTables) {
    TypedCatalogue catalogue;
    const FilterAnalyzer analyzer = catalogue.Typed();
    auto values = [&](const std::string& filter) {
        std::vector<std::string> rows;
        for (const auto& s : analyzer.Analyze(filter, filter.size(), 100).completion.suggestions)
            if (s.kind == SuggestionKind::Value) rows.push_back(s.text + " " + s.detail);
        return rows;
    };
    EXPECT_EQ(values("smb2.msg_id == "),
              std::vector<std::string>{"0xffffffffffffffff unsolicited response"});
    EXPECT_EQ(values("ieee1722.subtype == "),
              (std::vector<std::string>{"0x0 IEC 61883", "0x8 Reserved [0x8-0x6d]"}));
    EXPECT_EQ(values("sig.offset == "), (std::vector<std::string>{"-5 Back five", "-6 Back\tsix"}));
    EXPECT_EQ(values("hs.type == "),
              (std::vector<std::string>{"2 Client Master Key (SSLv2 message type)",
                                        "4 Server Hello (SSLv2 message type)",
                                        "2 Server Hello (table 2)", "1 Client Hello (table 2)"}));
    EXPECT_EQ(analyzer.Analyze("hs.type == \"Client Hello\"").verdict, Verdict::Valid);
}

TEST(FilterTypes, TheDumpsTablesAreReadAsTheAnalyserHasThem) {
    TypedCatalogue catalogue;
    const auto& facts = catalogue.Facts();
    EXPECT_EQ(facts.Find("ip.src")->type, FieldType::IPv4);
    EXPECT_EQ(facts.Find("frame.time")->type, FieldType::AbsoluteTime);
    EXPECT_TRUE(facts.Find("ip.proto")->values.empty());  // 32-bit: left to the model
    EXPECT_FALSE(facts.Find("tcp.prot"));
    EXPECT_EQ(facts.Find("ieee1722.subtype")->values.at(1),
              (Value(0x8, 0x6d, false, "Reserved", "")));
    EXPECT_EQ(facts.Find("sig.offset")->values.at(0),
              (Value(static_cast<std::uint64_t>(-5), static_cast<std::uint64_t>(-5), true,
                     "Back five", "")));
    EXPECT_EQ(facts.Find("hs.type")->values.at(2).table, "table 2");
    // The same rows again add nothing.
    memorymodel::FieldFactsTable twice;
    twice.Load(kTableRows);
    twice.Load(kTableRows);
    twice.Finish();
    EXPECT_EQ(twice.Find("hs.type"), facts.Find("hs.type"));
    EXPECT_EQ(twice.Tables(), 4u);
}

// A table made over a loader's rows reads each field's facts from the kept text when asked: the
// same facts as a table that loads the same sources, whatever the order and mix of rows.
TEST(FilterTypes, FactsReadOnDemandAreThoseOfTheLoadedTable) {
    const std::vector<std::string_view> sources = {
        // Values before their field; a designator's rows apart, another field's between.
        "P\tHandshake\ths\n"
        "V\ths.type\t2\tClient Master Key\n"
        "V\ths.type\t4\tServer Hello\n"
        "F\tHandshake Type\ths.type\tFT_UINT8\ths\tBASE_DEC\t0x0\tSSLv2 message type\n"
        "V\ths.type\t5\tFinished\n"
        "V\ths.other\t1\tOne\n"
        "V\ths.type\t3\tServer Hello\n"
        "V\ths.type\t1\tClient Hello\n"
        "F\tOther\ths.other\tFT_UINT8\ths\tBASE_DEC\t0x0\t\n"
        "T\ths.flag\tSet\tNot set\n"
        "F\tFlag\ths.flag\tFT_BOOLEAN\ths\tBASE_NONE\t0x0\t\n"
        "V64\ths.big\t-5\tBack\tfive\r\n"
        "V64\ths.big\t-6\tTwo\n"
        "lines\n"
        "F\tBig\ths.big\tFT_INT64\ths\tBASE_DEC\t0x0\tBig ones\r\n"
        "R\ths.range\t0x0\t0x7\tLow\n"
        "R\ths.range\t0x8\t0x8\tEight\n"
        "F\tRange\ths.range\tFT_UINT8\ths\tBASE_HEX\t0x0\t\n"
        "V\tnowhere.x\t1\tOf no field\n",
        // A later source: a repeated table's row between two runs of a new one, a field's row
        // again with another type (the last row tells the type); the first source comes twice.
        "V\ths.late\t1\tA\n"
        "V\ths.other\t1\tOne\n"
        "V\ths.late\t2\tB\n"
        "F\tLate\ths.late\tFT_UINT16\ths\tBASE_DEC\t0x0\tLate table\n"
        "F\tOther\ths.other\tFT_UINT16\ths\tBASE_DEC\t0x0\t\n",
    };
    memorymodel::MemoryNetworkModel model;
    memorymodel::CatalogueLoader loader(model);
    memorymodel::FieldFactsTable loaded;
    for (const auto source : {sources[0], sources[0], sources[1]}) {
        loader.Load(source, "rows");
        loaded.Load(source);
    }
    loader.Finish();
    loaded.Finish();
    const memorymodel::FieldFactsTable onDemand(loader.Rows());
    for (const auto* name : {"hs", "hs.type", "hs.other", "hs.flag", "hs.big", "hs.range",
                             "hs.late", "nowhere.x", "hs.none"}) {
        EXPECT_EQ(onDemand.Find(name), loaded.Find(name)) << name;
        EXPECT_EQ(onDemand.Reader()(name), loaded.Find(name)) << name;
    }
    EXPECT_EQ(onDemand.Types(), loaded.Types());
    EXPECT_EQ(onDemand.Tables(), loaded.Tables());
    // What the two agree on is what the dump means.
    EXPECT_EQ(onDemand.Find("hs.other")->type, FieldType::UInt16);
    const auto type = onDemand.Find("hs.type")->values;
    ASSERT_EQ(type.size(), 5u);
    EXPECT_EQ(type[2], (Value(5, 5, false, "Finished", "SSLv2 message type")));
    EXPECT_EQ(type[3], (Value(3, 3, false, "Server Hello", "table 2")));
    const auto late = onDemand.Find("hs.late")->values;
    ASSERT_EQ(late.size(), 2u);
    EXPECT_EQ(late[1], (Value(2, 2, false, "B", "table 2")));
    EXPECT_EQ(onDemand.Find("hs.big")->values.at(0),
              (Value(static_cast<std::uint64_t>(-5), static_cast<std::uint64_t>(-5), true,
                     "Back\tfive", "")));
    EXPECT_TRUE(onDemand.Find("hs.flag")->values.empty());
    EXPECT_EQ(onDemand.Find("hs.range")->values.size(), 2u);
}

TEST(FilterTypes, TypeNamesAndValueTexts) {
    for (auto code = static_cast<unsigned>(FieldType::None);
         code <= static_cast<unsigned>(FieldType::FcWwn); ++code) {
        const auto type = static_cast<FieldType>(code);
        EXPECT_EQ(FieldTypeNamed(FieldTypeName(type)), type) << code;
    }
    EXPECT_EQ(FieldTypeNamed("FT_IPv4"), FieldType::IPv4);
    EXPECT_EQ(FieldTypeNamed("FT_UINT24"), FieldType::UInt24);
    EXPECT_EQ(FieldTypeNamed("ft_uint24"), FieldType::Unknown);
    EXPECT_EQ(FieldTypeName(static_cast<FieldType>(200)), "unknown");
    EXPECT_EQ(FieldTypeBits(FieldType::UInt24), 24u);
    EXPECT_EQ(FieldTypeBits(FieldType::FrameNumber), 32u);
    EXPECT_EQ(FieldTypeBits(FieldType::IPv4), 0u);

    EXPECT_EQ((Value(~0ULL, ~0ULL)).Text(false), "18446744073709551615");
    EXPECT_EQ((Value(~0ULL, ~0ULL, true)).Text(false), "-1");
    EXPECT_EQ((Value(1ULL << 63, 1ULL << 63, true)).Text(false), "-9223372036854775808");
    EXPECT_EQ((Value(8, 0x6d)).Text(true), "0x8-0x6d");
    EXPECT_EQ((Value(8, 0x6d)).Text(false), "8-109");
    // Rows differ in any member.
    const FieldValue row{1, 2, false, "a", "t"};
    for (const FieldValue& other :
         {Value(0, 2, false, "a", "t"), Value(1, 3, false, "a", "t"), Value(1, 2, true, "a", "t"),
          Value(1, 2, false, "b", "t"), Value(1, 2, false, "a", "u")}) {
        EXPECT_NE(row, other);
    }
    EXPECT_EQ(row, (Value(1, 2, false, "a", "t")));
}

// The constructor from a manager: no vexing parse, the same analysis as over a finder.
TEST(FilterTypes, AnAnalyzerMadeFromAManager) {
    memorymodel::MemoryNetworkModel model;
    memorymodel::CatalogueLoader loader(model);
    loader.Load(memorymodel::SampleCatalogue(), "sample");
    loader.Finish();
    TokenManager manager(&model);
    FilterAnalyzer analyzer(manager);
    EXPECT_EQ(analyzer.Analyze("tcp.port == 80").verdict, Verdict::Valid);
    EXPECT_EQ(analyzer.Analyze("tcp.prt").verdict, Verdict::Invalid);
}

// The facts are read once a designator, from any number of threads.
TEST(FilterTypes, FactsAreReadOnceAndSharedByThreads) {
    TypedCatalogue catalogue;
    std::atomic<int> reads{0};
    auto facts = catalogue.Facts().Reader();
    const FilterAnalyzer analyzer(catalogue.Finder(), {}, [&](std::string_view name) {
        if (name == "ip.ttl") ++reads;
        return facts(name);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                EXPECT_EQ(analyzer.Analyze("ip.ttl == 256").verdict, Verdict::Invalid);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(reads.load(), 1);
}

}  // namespace

namespace {

// The analyser's compiler's verdicts (tshark 4.0) over filters on its fields of every type
// (_ws.ftypes.*, whose F rows the first file holds): "1" accepted, "0" refused, then the filter; a
// row marked "!" is one the analysis does not see as the compiler does (noted, not checked).
TEST(FilterTypes, AgreesWithTheCompilerOnFieldsOfEveryType) {
    memorymodel::MemoryNetworkModel model;
    memorymodel::CatalogueLoader loader(model);
    memorymodel::FieldFactsTable facts;
    std::ifstream fields(HDIP_TEST_DATA "/ftypes-fields.tsv", std::ios::binary);
    std::stringstream rows;
    rows << "P\tWireshark\t_ws\nP\tTypes\t_ws.ftypes\n" << fields.rdbuf();
    loader.Load(rows.str(), "ftypes");
    facts.Load(rows.str());
    loader.Finish();
    facts.Finish();
    TokenManager manager(&model);
    const FilterAnalyzer analyzer(manager, {}, facts.Reader());

    std::ifstream in(HDIP_TEST_DATA "/ftypes-verdicts.tsv", std::ios::binary);
    ASSERT_TRUE(in);
    std::size_t checked = 0;
    std::size_t noted = 0;
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        const std::string mark = line.substr(0, tab);
        const std::string filter = line.substr(tab + 1);
        if (mark.back() == '!') {
            ++noted;
            continue;
        }
        ++checked;
        const auto analysis = analyzer.Analyze(filter);
        if (mark == "1") {
            EXPECT_EQ(analysis.verdict, Verdict::Valid) << filter << ": " << analysis.error.message;
        } else {
            EXPECT_NE(analysis.verdict, Verdict::Valid) << filter;
        }
    }
    EXPECT_GT(checked, 6000u);
    std::cout << checked << " filters checked, " << noted << " noted as seen otherwise\n";
}

}  // namespace

namespace {

// A reader that throws leaves nothing kept: the next analysis asks again.
TEST(FilterTypes, AFailedFactsReadIsNotKept) {
    TypedCatalogue catalogue;
    auto facts = catalogue.Facts().Reader();
    bool fail = true;
    const FilterAnalyzer analyzer(catalogue.Finder(), {}, [&](std::string_view name) {
        if (fail && name == "ip.ttl") throw std::runtime_error("no facts now");
        return facts(name);
    });
    EXPECT_THROW(analyzer.Analyze("ip.ttl == 256"), std::runtime_error);
    fail = false;
    EXPECT_EQ(analyzer.Analyze("ip.ttl == 256").verdict, Verdict::Invalid);
}

}  // namespace
