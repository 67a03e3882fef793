// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The library's filter analysis beside libwireshark's own display-filter compiler, per filter,
// over filters nobody tuned the analysis to (registrymodel/tests/data: filters as practitioners
// write them, their mistypings, the manual pages' examples), in the same run. Each contender is
// one out-of-line function of the same type, called through the same pointer; one filter an
// iteration, in the corpus's order, round and round.
//
// Names read corpus/<set>/<contender>: set practitioners, mistyped or manual; contender compiler
// (dfilter_compile2, freeing what it compiled) or analyzer (FilterAnalyzer::Analyze without a
// cursor, over a TokenManager on the live registry with its value tables, read once before
// timing). The analyzer keeps the near matches of its last 256 unknown names: over the
// mistypings, most of them new at each round, that is what a toolbar pays for a typo.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CorpusFigures.h"
#include "DisplayFilterCompiler.h"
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

bool ReadValueTable(const TokenDefinition& definition, ::VValueTableConsumer& consumer) {
    const auto& designator = definition.Designator();
    return designator &&
           RegistryModel::Open().ReportValueTable(*designator, consumer).value_or(0) > 0;
}

struct World {
    std::unique_ptr<TokenManager> manager;
    std::unique_ptr<FilterAnalyzer> analyzer;
    std::unique_ptr<DisplayFilterCompiler> compiler;
};
World& TheWorld() {
    static World world;
    return world;
}

[[gnu::noinline]] bool Compile(std::string_view filter) {
    return TheWorld().compiler->Compile(filter).accepted;
}
[[gnu::noinline]] bool Analyze(std::string_view filter) {
    return TheWorld().analyzer->Analyze(filter).verdict == FilterAnalyzer::Verdict::Valid;
}
using Contender = bool (*)(std::string_view);

void Run(benchmark::State& state, const std::vector<std::string>* filters, Contender contender) {
    std::size_t at = 0, bytes = 0;
    for (auto _ : state) {
        const std::string& filter = (*filters)[at];
        benchmark::DoNotOptimize(contender(filter));
        bytes += filter.size();
        if (++at == filters->size()) at = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["filters"] = static_cast<double>(filters->size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    World& world = TheWorld();
    RegistryModel& model = RegistryModel::Open();
    world.compiler = std::make_unique<DisplayFilterCompiler>(model);
    world.manager = std::make_unique<TokenManager>(&model);
    // Told the registry's types and aliases, as tokencat --live tells them.
    world.analyzer = std::make_unique<FilterAnalyzer>(
        TokenFinder(*world.manager), ReadValueTable,
        [](std::string_view name) { return RegistryModel::Open().FieldFactsOf(name); });
    static std::vector<std::pair<std::string, std::vector<std::string>>> sets;
    for (const char* name : {"practitioners", "mistyped", "manual"}) {
        sets.emplace_back(name, registrytest::ReadCorpus(std::string(HDIP_CORPUS_DIR) +
                                                         "/filters-" + name + ".txt"));
        for (const auto& filter : sets.back().second) {
            world.analyzer->Analyze(filter);  // every value table read before timing
            world.compiler->Compile(filter);
        }
    }
    // The compiler's scanner echoes what it cannot match (a trailing backslash) to the standard
    // output: the report starts on a line of its own.
    std::fflush(stdout);
    std::fputc('\n', stdout);
    for (const auto& [set, filters] : sets) {
        benchmark::RegisterBenchmark(("corpus/" + set + "/compiler").c_str(), Run, &filters,
                                     &Compile);
        benchmark::RegisterBenchmark(("corpus/" + set + "/analyzer").c_str(), Run, &filters,
                                     &Analyze);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world.analyzer.reset();
    world.manager.reset();
    RegistryModel::Close();
    return 0;
}
