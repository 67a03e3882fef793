// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The filter analysis told the registry's types, aliases and value tables (RegistryModel::
// FieldFactsOf), against libwireshark's compiler over the type cases (FilterTypeCases.h): at
// least 99.5% of the filters the compiler accepts are valid to the analysis, at least 95.5% of
// those it refuses are not, and for at least 95% of all refused the spans overlap (the IEEE
// 11073 floats' literals and host names are the main refusals not seen). With
// HDIP_FILTER_DIFFERENCES=FILE the disagreements go to FILE.type.md.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "DisplayFilterCompiler.h"
#include "FilterComparison.h"
#include "FilterTypeCases.h"
#include "RegistryModel.h"
#include "catalogue/TokenManager.h"
#include "filter/FilterAnalyzer.h"

namespace {

using Halvik::Dorrant::IP::FieldFacts;
using Halvik::Dorrant::IP::FilterAnalyzer;
using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenManager;
using registrymodel::DisplayFilterCompiler;
using registrymodel::RegistryModel;

bool ReadValues(const TokenDefinition& definition, ::VValueTableConsumer& consumer) {
    const auto& designator = definition.Designator();
    return designator &&
           RegistryModel::Open().ReportValueTable(*designator, consumer).value_or(0) > 0;
}

std::optional<FieldFacts> ReadFacts(std::string_view name) {
    return RegistryModel::Open().FieldFactsOf(name);
}

TEST(FilterTypeComparison, AnalysisToldTypesAgreesWithTheCompiler) {
    auto& model = RegistryModel::Open();
    TokenManager manager(&model);
    const FilterAnalyzer analyzer(manager, ReadValues, ReadFacts);
    const DisplayFilterCompiler compiler(model);

    registrytest::FilterComparison comparison;
    std::size_t refused = 0;
    std::size_t refusedNotValid = 0;
    std::size_t overlap = 0;
    const char* seed = std::getenv("HDIP_FILTER_SEED");
    for (const auto& filterCase :
         registrytest::GenerateTypeCases(seed ? std::strtoul(seed, nullptr, 10) : 1)) {
        const auto verdict = compiler.Compile(filterCase.filter);
        const auto analysis = analyzer.Analyze(filterCase.filter);
        comparison.Add(filterCase, verdict, analysis);
        if (verdict.accepted) continue;
        ++refused;
        if (analysis.verdict == FilterAnalyzer::Verdict::Valid) continue;
        ++refusedNotValid;
        const std::size_t cb = verdict.begin;
        const std::size_t ce = cb + std::max<std::size_t>(verdict.length, 1);
        const std::size_t ab = analysis.error.begin;
        const std::size_t ae = ab + std::max<std::size_t>(analysis.error.length, 1);
        if (ab < ce && cb < ae) ++overlap;
    }
    std::fflush(stdout);
    const auto& total = comparison.Total();
    std::cout << '\n'
              << comparison.Figures() << "refused, not valid: " << refusedNotValid << " of "
              << refused << " (" << registrytest::Percent(refusedNotValid, refused)
              << "%), spans overlapping: " << overlap << " ("
              << registrytest::Percent(overlap, refused) << "%)\n";
    if (const char* path = std::getenv("HDIP_FILTER_DIFFERENCES")) {
        std::ofstream out(std::string(path) + ".type.md");
        out << "# The analysis told types against libwireshark's compiler\n\n```\n"
            << comparison.Figures() << "```\n\n"
            << comparison.Differences(8);
    }
    ASSERT_GT(total.accepted, 1000u);
    ASSERT_GT(refused, 1000u);
    EXPECT_GE(registrytest::Percent(total.acceptedValid, total.accepted), 99.5)
        << comparison.Differences(3);
    EXPECT_GE(registrytest::Percent(refusedNotValid, refused), 95.5) << comparison.Differences(3);
    EXPECT_GE(registrytest::Percent(overlap, refused), 95.0);
}

// The registry's aliases: an old name is valid, read as its current name's definition.
TEST(FilterTypeComparison, AliasesReadAsTheirCurrentName) {
    auto& model = RegistryModel::Open();
    TokenManager manager(&model);
    const FilterAnalyzer analyzer(manager, ReadValues, ReadFacts);
    const DisplayFilterCompiler compiler(model);
    for (const char* filter : {"ssl", "ssl.handshake.type == 1", "bootp.option.type == 53"}) {
        SCOPED_TRACE(filter);
        ASSERT_TRUE(compiler.Compile(filter).accepted);
        const auto analysis = analyzer.Analyze(filter);
        EXPECT_EQ(analysis.verdict, FilterAnalyzer::Verdict::Valid) << analysis.error.message;
        ASSERT_FALSE(analysis.tokens.empty());
        ASSERT_TRUE(analysis.tokens[0].definition);
        const std::string current = *analysis.tokens[0].definition->Designator();
        EXPECT_NE(current, std::string(filter).substr(0, analysis.tokens[0].length));
    }
    EXPECT_EQ(model.FieldFactsOf("ssl")->aliasOf, "tls");
    EXPECT_EQ(model.FieldFactsOf("bootp.option.type")->aliasOf, "dhcp.option.type");
    EXPECT_EQ(model.FieldFactsOf("tcp.port")->aliasOf, "");
    EXPECT_FALSE(model.FieldFactsOf("tcp.prot"));
}

}  // namespace
