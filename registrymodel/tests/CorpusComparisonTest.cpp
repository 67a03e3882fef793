// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The filter analysis against libwireshark's own compiler over filters nobody tuned it to
// (tests/data/filters-*.txt: the installed manual pages' examples, filters as practitioners
// write them, their mistypings), with the four figures of CorpusFigures.h, corpus by corpus,
// over two catalogues: the live registry (its value tables read through it), and the
// `tshark -G fields` / `tshark -G values` dump loaded into the in-memory model, as `tokencat
// check` reads it. The floors below are the one place to set; the figures are printed, and
// every disagreement is written, grouped, to corpus-differences-live.md and -dump.md (Markdown)
// in the folder HDIP_CORPUS_DIFFERENCES names (by default the build folder of the tests).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "CatalogueLoader.h"
#include "CorpusFigures.h"
#include "DisplayFilterCompiler.h"
#include "Dump.h"
#include "FieldFactsTable.h"
#include "MemoryNetworkModel.h"
#include "RegistryModel.h"
#include "catalogue/TokenManager.h"
#include "filter/FilterAnalyzer.h"
#include "finder/TokenFinder.h"
#include "values/VValueTableConsumer.h"

namespace {

// The floors: (a) and (b) and (c) in percent, (d) as a count of invalid prefixes. Over the live
// registry they are the goals: (a) >= 99.8, (b) >= 98, (c) >= 95, (d) = 0, each corpus on its
// own. Measured on this tree, told the registry's types: manual 100% / 100% (4 of 4) / 100% / 0
// of 1,738 prefixes; practitioners 99.91% / 98.33% / 98.33% / 0 of 13,562; mistyped 100% (11
// of 11) / 99.92% / 99.75% / 0 of 177. A dump lists no aliases, so its old names (ssl, bootp)
// stay unknown and so do the prefixes typed under them: its floors for (a) and (d) are the
// figures measured less a small margin (practitioners 98.48% and 164 prefixes), the goals
// elsewhere.
struct Floor {
    const char* corpus;
    double acceptedValid;
    double refusedNotValid;
    double refusedOverlap;
    std::size_t prefixesInvalid;  // at most
};
constexpr Floor kLiveFloors[] = {
    {"manual", 99.8, 98.0, 95.0, 0},
    {"practitioners", 99.8, 98.0, 95.0, 0},
    {"mistyped", 99.8, 98.0, 95.0, 0},
};
constexpr Floor kDumpFloors[] = {
    {"manual", 99.8, 98.0, 95.0, 0},
    {"practitioners", 98.3, 98.0, 95.0, 170},
    {"mistyped", 99.8, 98.0, 95.0, 0},
};

using Halvik::Dorrant::IP::FilterAnalyzer;
using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;
using registrymodel::DisplayFilterCompiler;
using registrymodel::RegistryModel;
using registrytest::CorpusFigures;

// libwireshark is set up once for the whole binary: a second set-up would abort it.
class RegistryEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override { RegistryModel::Open(); }
    void TearDown() override { RegistryModel::Close(); }
};
[[maybe_unused]] ::testing::Environment* const kRegistry =
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

registrytest::CompilerVerdicts& Verdicts() {
    static const DisplayFilterCompiler compiler(RegistryModel::Open());
    static registrytest::CompilerVerdicts verdicts(compiler);
    return verdicts;
}

// The disagreements of one catalogue, written after each corpus: corpus-differences-<model>.md in
// HDIP_CORPUS_DIFFERENCES, a folder (by default the build folder of the tests).
void WriteReport(const std::string& model, const std::string& report) {
    const char* folder = std::getenv("HDIP_CORPUS_DIFFERENCES");
    std::ofstream out(std::string(folder ? folder : HDIP_CORPUS_DIFFERENCES) +
                      "/corpus-differences-" + model + ".md");
    out << "# The filter analysis against libwireshark's compiler, over the corpora (" << model
        << ")\n\n"
        << report;
}

void CheckCorpora(const FilterAnalyzer& analyzer, const char* model, const Floor (&floors)[3]) {
    // The compiler's scanner echoes what it cannot match (a trailing backslash) to the standard
    // output: the figures start on a line of their own.
    std::fflush(stdout);
    std::cout << '\n' << registrytest::FiguresHeader();
    std::string report;
    for (const Floor& floor : floors) {
        const auto filters = registrytest::ReadCorpus(std::string(HDIP_CORPUS_DIR) + "/filters-" +
                                                      floor.corpus + ".txt");
        const CorpusFigures f = registrytest::MeasureCorpus(analyzer, Verdicts(), filters);
        const std::string name = std::string(model) + " " + floor.corpus;
        std::cout << registrytest::FiguresRow(name, f) << std::flush;
        report += registrytest::DisagreementsMarkdown(name, f);
        WriteReport(model, report);
        SCOPED_TRACE(name);
        ASSERT_GT(f.accepted + f.refused, 50u);
        EXPECT_GE(f.AcceptedValidPercent(), floor.acceptedValid);
        EXPECT_GE(f.RefusedNotValidPercent(), floor.refusedNotValid);
        EXPECT_GE(f.RefusedOverlapPercent(), floor.refusedOverlap);
        EXPECT_LE(f.prefixesInvalid, floor.prefixesInvalid);
    }
}

// Only a host name's form and a regular expression's syntax leave a refusal out of (b), by the
// compiler's own messages; a malformed address, a bad escape or an Ethernet word stay in.
TEST(CorpusComparison, LeavesOutOnlyHostNamesAndRegularExpressions) {
    using registrytest::Refusal;
    const struct {
        const char* filter;
        Refusal refusal;
    } cases[] = {
        {"ip.dst eq www.mit.edu", Refusal::HostName},
        {"ip.addr eq sneezy/24", Refusal::HostName},
        {"ipv6.addr == host.example", Refusal::HostName},
        {"ip.addr == X.X.X.X", Refusal::HostName},
        {"ip.addr == 10.0.0.256", Refusal::Counted},
        {"ip.addr == 10.0.0.1.5", Refusal::Counted},
        {"ip.addr == 10.0.0.0/33", Refusal::Counted},
        {"eth.addr == target-mac-address", Refusal::Counted},
        {"http.host matches \"(\"", Refusal::RegularExpression},
        {"frame matches \"[z-a]\"", Refusal::RegularExpression},
        {"http.host matches \"a{2,1}\"", Refusal::RegularExpression},
        {"http matches \"[a-z\\-]\"", Refusal::Counted},  // the string's escape, not PCRE2
        {"tcp.prot == 80", Refusal::Counted},
    };
    for (const auto& c : cases) {
        const auto& verdict = Verdicts().Of(c.filter);
        ASSERT_FALSE(verdict.accepted) << c.filter;
        EXPECT_EQ(registrytest::ClassifyRefusal(verdict), c.refusal)
            << c.filter << ": " << verdict.message;
    }
}

// The compiler's place against the analysis's span: at least a byte each, a refusal without a
// place at the byte after the end, and a field reference that cannot be expanded anywhere.
FilterAnalyzer::Error Span(std::size_t begin, std::size_t length) {
    FilterAnalyzer::Error error;
    error.begin = begin;
    error.length = length;
    return error;
}

TEST(CorpusComparison, SpansOverlapAsTheFiguresTakeThem) {
    const auto& unknown = Verdicts().Of("tcp.prot == 80");  // 0+8
    EXPECT_TRUE(registrytest::SpanOverlaps(unknown, Span(0, 8)));
    EXPECT_TRUE(registrytest::SpanOverlaps(unknown, Span(7, 0)));
    EXPECT_FALSE(registrytest::SpanOverlaps(unknown, Span(8, 1)));
    const auto& unfinished = Verdicts().Of("tcp.port ==");
    EXPECT_TRUE(registrytest::SpanOverlaps(unfinished, Span(11, 0))) << unfinished.message;
    EXPECT_FALSE(registrytest::SpanOverlaps(unfinished, Span(0, 8)));
    const auto& reference = Verdicts().Of("${tcp.prt} == 80");
    EXPECT_TRUE(registrytest::SpanOverlaps(reference, Span(2, 7))) << reference.message;
}

TEST(CorpusComparison, LiveRegistry) {
    auto& model = RegistryModel::Open();
    TokenManager manager(&model);
    const FilterAnalyzer analyzer(
        TokenFinder(manager),
        [](const TokenDefinition& definition, ::VValueTableConsumer& values) {
            const auto& designator = definition.Designator();
            return designator &&
                   RegistryModel::Open().ReportValueTable(*designator, values).value_or(0) > 0;
        },
        [](std::string_view name) { return RegistryModel::Open().FieldFactsOf(name); });
    CheckCorpora(analyzer, "live", kLiveFloors);
}

// The dump as tokencat reads it: `tokencat --catalogue fields.tsv --catalogue values.tsv check`.
TEST(CorpusComparison, TsharkDump) {
    if (!registrytest::HaveTshark()) GTEST_SKIP() << "no tshark: apt-get install tshark";
    memorymodel::MemoryNetworkModel model;
    memorymodel::CatalogueLoader loader(model);
    loader.Load(registrytest::Fields().text, "tshark -G fields");
    loader.Load(registrytest::RunTshark("values"), "tshark -G values");
    loader.Finish();
    memorymodel::FieldFactsTable facts;
    facts.Load(registrytest::Fields().text);
    facts.Load(registrytest::RunTshark("values"));
    facts.Finish();
    TokenManager manager(&model);
    const FilterAnalyzer analyzer(
        TokenFinder(manager),
        [&](const TokenDefinition& definition, ::VValueTableConsumer& values) {
            const auto& designator = definition.Designator();
            const int id = designator ? loader.IdOf(*designator) : -1;
            if (id < 0) return false;
            model.ReportValueTable(id, values);
            return !values.GetValueDefinitions()->empty();
        },
        facts.Reader());
    CheckCorpora(analyzer, "dump", kDumpFloors);
}

}  // namespace
