// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The filter analysis over the live registry's catalogue (its value tables, and its types,
// aliases and full tables, read through the registry), against libwireshark's own compiler over the
// generated filters: at least 99.5% of the filters the compiler accepts are valid to the analysis;
// at least 95% of those it refuses for a cause a catalogue can know are not, and for at least 90%
// of those (of all of them: a valid verdict names no span) the analysis's span overlaps the
// compiler's place. The figures are printed in all, by feature and by cause; with
// HDIP_FILTER_DIFFERENCES=FILE the disagreements, grouped, go to FILE (Markdown). The cases are
// those of seed 1, or of HDIP_FILTER_SEED.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

#include "DisplayFilterCompiler.h"
#include "FilterCases.h"
#include "FilterComparison.h"
#include "RegistryModel.h"
#include "catalogue/TokenManager.h"
#include "filter/FilterAnalyzer.h"
#include "finder/TokenFinder.h"
#include "values/VValueTableConsumer.h"

namespace {

using Halvik::Dorrant::IP::FilterAnalyzer;
using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;
using registrymodel::DisplayFilterCompiler;
using registrymodel::RegistryModel;
using registrytest::FilterComparison;

// libwireshark is set up once for the whole binary: a second set-up would abort it.
class RegistryEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override { RegistryModel::Open(); }
    void TearDown() override { RegistryModel::Close(); }
};
[[maybe_unused]] ::testing::Environment* const kRegistry =
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

// The value tables as a host reads them: the registry reports a field's table into the consumer.
bool ReadValueTable(const TokenDefinition& definition, ::VValueTableConsumer& consumer) {
    const auto& designator = definition.Designator();
    if (!designator) return false;
    const auto count = RegistryModel::Open().ReportValueTable(*designator, consumer);
    return count.value_or(0) > 0;
}

TEST(FilterComparison, AnalysisAgreesWithTheCompilerOverGeneratedFilters) {
    auto& model = RegistryModel::Open();
    TokenManager manager(&model);
    // Told the registry's types, aliases and full value tables.
    const FilterAnalyzer analyzer(TokenFinder(manager), ReadValueTable, [](std::string_view name) {
        return RegistryModel::Open().FieldFactsOf(name);
    });
    const DisplayFilterCompiler compiler(model);

    FilterComparison comparison;
    const char* seed = std::getenv("HDIP_FILTER_SEED");
    for (const auto& filterCase :
         registrytest::GenerateFilterCases(seed ? std::strtoul(seed, nullptr, 10) : 1)) {
        comparison.Add(filterCase, compiler.Compile(filterCase.filter),
                       analyzer.Analyze(filterCase.filter));
    }
    // The compiler's scanner echoes what it cannot match (a trailing backslash) to the standard
    // output: the figures start on a line of their own.
    std::fflush(stdout);
    std::cout << '\n' << comparison.Figures();
    if (const char* path = std::getenv("HDIP_FILTER_DIFFERENCES")) {
        std::ofstream out(path);
        out << "# The filter analysis against libwireshark's compiler\n\n```\n"
            << comparison.Figures() << "```\n\n## Disagreements, by kind\n\n"
            << comparison.Differences(8);
        EXPECT_TRUE(out.flush()) << path;
    }

    const auto& total = comparison.Total();
    ASSERT_GT(total.accepted, 1000u);
    ASSERT_GT(total.knowable, 1000u);
    EXPECT_GE(registrytest::Percent(total.acceptedValid, total.accepted), 99.5)
        << comparison.Differences(3);
    EXPECT_GE(registrytest::Percent(total.knowableNotValid, total.knowable), 95.0)
        << comparison.Differences(3);
    EXPECT_GE(registrytest::Percent(total.knowableOverlap, total.knowable), 90.0)
        << comparison.Differences(3);
}

}  // namespace
