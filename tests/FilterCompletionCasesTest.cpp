// Completion's finer cases: the order of names that differ only past a letter, the operators of
// each display format, value literals past 32 bits, value names that cannot stand bare, spans at
// the edges of the text, and the names of the analysis's enumerations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FilterFixture.h"
#include "filter/FieldFacts.h"
#include "filter/FilterText.h"

namespace {

using namespace testing_support;
using Halvik::Dorrant::IP::FieldFacts;
using Halvik::Dorrant::IP::FieldType;
using Halvik::Dorrant::IP::FieldValue;
using Halvik::Dorrant::IP::TokenManager;
using SuggestionKind = FilterAnalyzer::SuggestionKind;

// Siblings of one length that differ past a letter, two with capitals of their own, a value row
// without a name, and fields whose values the facts tell.
constexpr std::string_view kCaseRows =
    "P\tZed\tzz\n"
    "F\tLetter\tzz.qax\tFT_UINT8\tzz\tBASE_DEC\t0x0\t\n"
    "F\tCapital\tzz.qAx\tFT_UINT8\tzz\tBASE_DEC\t0x0\t\n"
    "F\tDash\tzz.q-x\tFT_UINT8\tzz\tBASE_DEC\t0x0\t\n"
    "F\tDigit\tzz.q1x\tFT_UINT8\tzz\tBASE_DEC\t0x0\t\n"
    "F\tUnderscore\tzz.q_x\tFT_UINT8\tzz\tBASE_DEC\t0x0\t\n"
    "F\tPlus\tzz.q+x\tFT_UINT8\tzz\tBASE_DEC\t0x0\t\n"
    "F\tTilde\tzz.q~x\tFT_UINT8\tzz\tBASE_DEC\t0x0\t\n"
    "F\t\tzz.unnamed\tFT_UINT8\tzz\tBASE_DEC\t0x0\t\n"
    "F\tSmall\tzz.Ja\tFT_UINT8\tzz\tBASE_DEC\t0x0\t\n"
    "F\tBig\tzz.JB\tFT_UINT8\tzz\tBASE_DEC\t0x0\t\n"
    "F\tCode\tzz.code\tFT_UINT8\tzz\tBASE_DEC\t0x0\t\n"
    "V\tzz.code\t6\tSix\n"
    "F\tKind\tzz.kind\tFT_UINT8\tzz\tBASE_DEC\t0x0\t\n"
    "F\tOffset\tzz.offset\tFT_INT64\tzz\tBASE_DEC\t0x0\t\n"
    "F\tWide\tzz.wide\tFT_INT64\tzz\tBASE_HEX\t0x0\t\n";

class CaseModel {
  protected:
    CaseModel() : mLoader(mModel) {
        mModel.SetJournaling(false);
        for (const std::string_view rows : {memorymodel::SampleCatalogue(), kFilterRows, kCaseRows})
            mLoader.Load(rows, "rows");
        mLoader.Finish();
        // A value the native reader hands over without a name: it names nothing.
        const int code = mLoader.IdOf("zz.code");
        auto values = *mModel.ValuesOf(code);
        memorymodel::ValueSpec nameless = values.front();
        nameless.designator.reset();
        nameless.bytes[0] = 7;
        values.push_back(nameless);
        mModel.SetValues(code, std::move(values));
    }
    memorymodel::MemoryNetworkModel mModel;
    memorymodel::CatalogueLoader mLoader;
};

FieldValue Value(std::int64_t number, std::string name, bool isSigned = false) {
    FieldValue value;
    value.low = static_cast<std::uint64_t>(number);
    value.high = value.low;
    value.isSigned = isSigned;
    value.name = std::move(name);
    value.table = {};
    return value;
}

class FilterCompletionCasesTest : public testing::Test, private CaseModel {
  protected:
    FilterCompletionCasesTest() {
        // Names that cannot stand for their number as a bare word.
        FieldFacts kind;
        for (const auto& [number, name] : std::vector<std::pair<int, std::string>>{{1, "and"},
                                                                                   {2, "a:b"},
                                                                                   {3, "a b"},
                                                                                   {4, "0x10"},
                                                                                   {5, ".x"},
                                                                                   {6, ":x"},
                                                                                   {7, "tcp"},
                                                                                   {8, "Bare"}}) {
            kind.values.push_back(Value(number, name));
        }
        mFacts["zz.kind"] = kind;
        // Signed values past 32 bits, either way.
        FieldFacts wide;
        wide.type = FieldType::Int64;
        wide.values = {Value(-(std::int64_t{1} << 40), "Far back", true),
                       Value(std::int64_t{1} << 40, "Far on", true)};
        mFacts["zz.offset"] = wide;
        mFacts["zz.wide"] = wide;
        FieldFacts protocol;
        protocol.type = FieldType::Protocol;
        mFacts["zz"] = protocol;
    }

    FilterAnalyzer Analyzer(bool told = false) {
        FilterAnalyzer::ValueTableReader values =
            [this](const Halvik::Dorrant::IP::TokenDefinition& definition,
                   ::VValueTableConsumer& consumer) {
                const int id = mLoader.IdOf(definition.Designator().value_or(""));
                if (id < 0) return false;
                mModel.ReportValueTable(id, consumer);
                return true;
            };
        if (!told) return FilterAnalyzer(mFinder, values);
        return FilterAnalyzer(mFinder, values, [this](std::string_view name) {
            const auto found = mFacts.find(std::string(name));
            return found == mFacts.end() ? std::nullopt : std::optional<FieldFacts>(found->second);
        });
    }

    static std::vector<std::string> Texts(const FilterAnalyzer::Completion& completion) {
        std::vector<std::string> texts;
        for (const auto& suggestion : completion.suggestions) texts.push_back(suggestion.text);
        return texts;
    }
    std::vector<std::string> Offered(const std::string& filter, bool told = false) {
        return Texts(Analyzer(told).Analyze(filter, filter.size(), 50).completion);
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::map<std::string, FieldFacts> mFacts;

  private:
    TokenManager mManager{&mModel};
    TokenFinder mFinder{mManager};
};

TEST_F(FilterCompletionCasesTest, NamesOfOneLengthGoLettersFoldedThenDashDigitUnderscoreOther) {
    // Capitals fold to their letter; names equal when folded go in byte order.
    EXPECT_EQ(Offered("zz.q"), (std::vector<std::string>{"zz.qAx", "zz.qax", "zz.q-x", "zz.q1x",
                                                         "zz.q_x", "zz.q+x", "zz.q~x"}));
    // Designators with capitals of their own, found by folding: folded order, not byte order.
    EXPECT_EQ(Offered("zz.j"), (std::vector<std::string>{"zz.Ja", "zz.JB"}));
    EXPECT_EQ(Offered("ZZ.J"), (std::vector<std::string>{"zz.Ja", "zz.JB"}));
}

TEST_F(FilterCompletionCasesTest, AComponentThatIsNoFieldHasNoDefinitionNorDetail) {
    const auto completion = Analyzer().Analyze("ip.fl", 5).completion;
    ASSERT_EQ(completion.suggestions.size(), 1u);
    EXPECT_EQ(completion.suggestions[0].text, "ip.flags");
    EXPECT_EQ(completion.suggestions[0].definition, nullptr);
    EXPECT_EQ(completion.suggestions[0].detail, "");
    // A field without a display name has none to show.
    const auto unnamed = Analyzer().Analyze("zz.un", 5).completion;
    ASSERT_EQ(unnamed.suggestions.size(), 1u);
    EXPECT_NE(unnamed.suggestions[0].definition, nullptr);
    EXPECT_EQ(unnamed.suggestions[0].detail, "");
    // A protocol's detail is its name alone, also when its type is told.
    const auto protocol = Analyzer(true).Analyze("z", 1).completion;
    ASSERT_FALSE(protocol.suggestions.empty());
    EXPECT_EQ(protocol.suggestions[0].text, "zz");
    EXPECT_EQ(protocol.suggestions[0].detail, "Zed");
}

TEST_F(FilterCompletionCasesTest, EachDisplayFormatTakesItsOperators) {
    struct Case {
        const char* filter;
        bool bitwise, contains;
    };
    for (const Case& c : std::vector<Case>{{"6lowpan.mode ", true, false},  // octal
                                           {"6lowpan.code ", true, false},  // decimal and hex
                                           {"6lowpan.kind ", true, false},  // hex and decimal
                                           {"tls.app_data ", false, true},  // bytes
                                           {"ip.src ", true, true},         // an address
                                           {"len(tcp) ", true, true}}) {    // no field: all
        const auto offered = Offered(c.filter);
        EXPECT_EQ(Has(offered, "&"), c.bitwise) << c.filter;
        EXPECT_EQ(Has(offered, "contains"), c.contains) << c.filter;
        EXPECT_TRUE(Has(offered, "==")) << c.filter;
    }
    EXPECT_TRUE(Has(Offered("tls.app_data "), "["));
    EXPECT_FALSE(Has(Offered("6lowpan.mode "), "["));
}

TEST_F(FilterCompletionCasesTest, SignedValuesPast32BitsAreWrittenInFull) {
    EXPECT_EQ(Offered("zz.offset == ", true),
              (std::vector<std::string>{"-1099511627776", "1099511627776"}));
    // In hex a negative one by its magnitude, as the analysis takes it back.
    const auto analyzer = Analyzer(true);
    const auto hex = Offered("zz.wide == ", true);
    EXPECT_EQ(hex, (std::vector<std::string>{"-0x10000000000", "0x10000000000"}));
    for (const auto& text : hex) {
        EXPECT_EQ(analyzer.Analyze("zz.wide == " + text).verdict, FilterAnalyzer::Verdict::Valid)
            << text;
    }
}

TEST_F(FilterCompletionCasesTest, AValueNameThatIsNoBareWordIsOfferedByItsNumber) {
    struct Case {
        const char* prefix;
        std::vector<std::string> texts;
    };
    for (const Case& c :
         std::vector<Case>{{"a", {"1", "2", "3"}},  // a reserved word, a colon, a space
                           {"0x", {"4"}},           // a number itself
                           {".", {"5"}},            // a leading dot
                           {":", {"6"}},            // a leading colon
                           {"t", {"7"}},            // a designator
                           {"B", {"Bare"}}}) {      // a bare word: the name kept
        const auto filter = std::string("zz.kind == ") + c.prefix;
        const auto completion = Analyzer(true).Analyze(filter, filter.size()).completion;
        EXPECT_EQ(Texts(completion), c.texts) << filter;
        if (!completion.suggestions.empty() && c.texts.front() != "Bare") {
            EXPECT_EQ(completion.suggestions.front().kind, SuggestionKind::Value);
        }
    }
    // A value without a name is left out.
    EXPECT_EQ(Offered("zz.code == "), std::vector<std::string>{"6"});
    // A boolean's words narrowed by the prefix.
    EXPECT_EQ(Offered("tcp.flags.syn == f"), std::vector<std::string>{"False"});
    // A value of no field: no table, so the fields once a word is begun.
    EXPECT_TRUE(Offered("len(tcp) == ").empty());
    EXPECT_TRUE(Has(Offered("len(tcp) == ip.t"), "ip.ttl"));
    // Facts without values leave the host's value tables in charge.
    EXPECT_TRUE(Has(Offered("zz.code == S", true), "Six"));
    // After a dot no designator of the catalogue can follow.
    EXPECT_TRUE(Offered("tcp.port == .t").empty());
}

TEST_F(FilterCompletionCasesTest, TheSpanAndTheListAtTheEdgesOfTheText) {
    const auto analyzer = Analyzer();
    // An operator at the very start, and one the text ends in with the cursor inside it.
    const auto start = analyzer.Analyze("==", 2).completion;
    EXPECT_EQ(start.begin, 0u);
    EXPECT_EQ(start.length, 2u);
    const auto inside = analyzer.Analyze("ip.proto ==", 10).completion;
    EXPECT_EQ(inside.begin, 9u);
    EXPECT_EQ(inside.length, 2u);
    EXPECT_EQ(inside.prefix, 1u);
    // A limit of nothing lists nothing but still counts.
    const auto none = analyzer.Analyze("tcp.f", 5, 0).completion;
    EXPECT_TRUE(none.suggestions.empty());
    EXPECT_GT(none.total, 0u);
    // The closing parenthesis only on an empty word.
    EXPECT_EQ(Offered("(tcp.port == 80 a"), std::vector<std::string>{"and"});
}

TEST(FieldFactsTest, EqualOnlyWhenEveryMemberIs) {
    FieldFacts base;
    base.type = FieldType::UInt8;
    base.aliasOf = "tls";
    base.values = {Value(1, "one")};
    EXPECT_EQ(base, base);
    auto type = base;
    type.type = FieldType::UInt16;
    auto alias = base;
    alias.aliasOf = "ssl";
    auto values = base;
    values.values.front().name = "One";
    for (const FieldFacts& other : {type, alias, values}) EXPECT_FALSE(base == other);
}

TEST(FilterTextTest, EveryEnumeratorHasItsNameAndAnUnknownOneAFallback) {
    using Halvik::Dorrant::IP::ErrorKindName;
    using Halvik::Dorrant::IP::SuggestionKindName;
    using Halvik::Dorrant::IP::VerdictName;
    using Error = FilterAnalyzer::ErrorKind;
    const std::vector<std::pair<Error, std::string_view>> errors = {
        {Error::None, "none"},
        {Error::UnexpectedEnd, "unexpected_end"},
        {Error::Unexpected, "unexpected"},
        {Error::BadCharacter, "bad_character"},
        {Error::BadLiteral, "bad_literal"},
        {Error::BadRange, "bad_range"},
        {Error::TooDeep, "too_deep"},
        {Error::UnknownName, "unknown_name"},
        {Error::UnknownFunction, "unknown_function"},
        {Error::Arguments, "arguments"},
        {Error::UnknownReference, "unknown_reference"},
        {Error::Type, "type"}};
    for (const auto& [kind, name] : errors) EXPECT_EQ(ErrorKindName(kind), name);
    const std::vector<std::pair<SuggestionKind, std::string_view>> suggestions = {
        {SuggestionKind::Field, "field"},       {SuggestionKind::Function, "function"},
        {SuggestionKind::Operator, "operator"}, {SuggestionKind::Value, "value"},
        {SuggestionKind::Logical, "logical"},   {static_cast<SuggestionKind>(200), "field"}};
    for (const auto& [kind, name] : suggestions) EXPECT_EQ(SuggestionKindName(kind), name);
    EXPECT_EQ(VerdictName(static_cast<FilterAnalyzer::Verdict>(200)), "invalid");
}

}  // namespace
