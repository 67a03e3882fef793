// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The library's filter analysis beside libwireshark's own display-filter compiler, on the same
// filters in the same run: the generated filters of the comparison test (every feature of the
// filter manual, valid and broken): all of them, those the compiler accepts and those it refuses.
// Each contender is one out-of-line function of the same type, called through the same pointer; one
// filter an iteration, in the cases' order, round and round.
//
// Names read filter/<set>/<contender>: set all, accepted or refused, or one filter (known:
// tcp.port == 80, mistyped: tcp.prto == 80, cased: TCP.PORT == 80); contender compiler
// (dfilter_compile2, freeing what it compiled) or analyzer (FilterAnalyzer::Analyze without a
// cursor, over a TokenManager on the live registry with its value tables, read once before).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DisplayFilterCompiler.h"
#include "FilterCases.h"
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
    std::vector<std::string> all;
    std::vector<std::string> accepted;
    std::vector<std::string> refused;
    // One filter each: a known field, a mistyped one, one in the wrong letter case.
    std::vector<std::string> known{"tcp.port == 80"};
    std::vector<std::string> mistyped{"tcp.prto == 80"};
    std::vector<std::string> cased{"TCP.PORT == 80"};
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
    world.analyzer = std::make_unique<FilterAnalyzer>(TokenFinder(*world.manager), ReadValueTable);
    for (const auto& filterCase : registrytest::GenerateFilterCases(1)) {
        world.all.push_back(filterCase.filter);
        (world.compiler->Compile(filterCase.filter).accepted ? world.accepted : world.refused)
            .push_back(filterCase.filter);
        world.analyzer->Analyze(filterCase.filter);  // every value table read before timing
    }
    // The compiler's scanner echoes what it cannot match (a trailing backslash) to the standard
    // output: the report starts on a line of its own.
    std::fflush(stdout);
    std::fputc('\n', stdout);
    for (const auto& [set, filters] :
         {std::pair{"all", &world.all}, std::pair{"accepted", &world.accepted},
          std::pair{"refused", &world.refused}, std::pair{"known", &world.known},
          std::pair{"mistyped", &world.mistyped}, std::pair{"cased", &world.cased}}) {
        benchmark::RegisterBenchmark((std::string("filter/") + set + "/compiler").c_str(), Run,
                                     filters, &Compile);
        benchmark::RegisterBenchmark((std::string("filter/") + set + "/analyzer").c_str(), Run,
                                     filters, &Analyze);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world.analyzer.reset();
    world.manager.reset();
    RegistryModel::Close();
    return 0;
}
