// A host's start-up over a catalogue dump, timed in-process: the catalogue of HDIP_BENCH_CATALOGUE
// and HDIP_BENCH_VALUES (`tshark -G fields` and `tshark -G values`), else the sample, each read
// into memory once before timing, so that the figures are of the parse and what follows, not of
// the disk.
//
// - startup/load: CatalogueLoader::Load of each text, then Finish (value tables are left in the
//   text until asked for).
// - startup/check: the same, then what `tokencat check` adds before its first analysis: a
//   TokenManager, a TokenFinder and its index (the first Find), the facts table over the loader's
//   rows, and one analysis of "tcp.port == 80".
// - startup/values: every value table read from the kept text (ReportValueTable of each field
//   that has one), after a load: what a host that asks for all of them pays once.
//
// Manual time; destruction is left out of the time. Counters: mb (the texts' size), rows (their
// lines).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CatalogueLoader.h"
#include "FieldFactsTable.h"
#include "MemoryNetworkModel.h"
#include "World.h"
#include "catalogue/TokenManager.h"
#include "filter/FilterAnalyzer.h"
#include "finder/TokenFinder.h"

namespace {

using Halvik::Dorrant::IP::FilterAnalyzer;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;

struct Texts {
    std::vector<std::pair<std::string, std::string>> sources;  // name, text
    double megabytes = 0;
    double lines = 0;
};

const Texts& Sources() {
    static const Texts texts = [] {
        Texts made;
        bench::ForEachDump([&](const char* path, std::ifstream& in) {
            made.sources.emplace_back(path, std::string(std::istreambuf_iterator<char>(in), {}));
        });
        if (made.sources.empty())
            made.sources.emplace_back("sample", std::string(memorymodel::SampleCatalogue()));
        for (const auto& [name, text] : made.sources) {
            made.megabytes += static_cast<double>(text.size()) / 1e6;
            for (const char c : text) made.lines += c == '\n';
        }
        return made;
    }();
    return texts;
}

// One start-up: the model and what is made over it, destroyed after the time is taken.
struct Startup {
    memorymodel::MemoryNetworkModel model;
    std::optional<memorymodel::CatalogueLoader> loader;
    std::optional<TokenManager> manager;
    std::optional<TokenFinder> finder;
    std::optional<memorymodel::FieldFactsTable> facts;
    std::optional<FilterAnalyzer> analyzer;

    void Load() {
        model.SetJournaling(false);
        loader.emplace(model);
        for (const auto& [name, text] : Sources().sources) loader->Load(text, name);
        loader->Finish();
    }
    bool Check() {
        manager.emplace(&model);
        finder.emplace(*manager);
        finder->Find("tcp.port");
        facts.emplace(loader->Rows());
        analyzer.emplace(*finder, FilterAnalyzer::ValueTableReader{}, facts->Reader());
        return analyzer->Analyze("tcp.port == 80").verdict == FilterAnalyzer::Verdict::Valid;
    }
};

template <typename Step>
void Timed(benchmark::State& state, Step step) {
    for (auto _ : state) {
        auto startup = std::make_unique<Startup>();
        const auto start = std::chrono::steady_clock::now();
        step(*startup);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        startup.reset();
        state.ResumeTiming();
    }
    state.counters["mb"] = Sources().megabytes;
    state.counters["rows"] = Sources().lines;
}

void StartupLoad(benchmark::State& state) {
    Timed(state, [](Startup& startup) { startup.Load(); });
}

void StartupCheck(benchmark::State& state) {
    Timed(state, [](Startup& startup) {
        startup.Load();
        benchmark::DoNotOptimize(startup.Check());
    });
}

void StartupValues(benchmark::State& state) {
    std::size_t values = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto startup = std::make_unique<Startup>();
        startup->Load();
        const auto rows = startup->loader->Rows();
        std::vector<int> ids;
        for (const auto& [field, token] : rows->tokens) {
            if (token.values && token.id >= 0) ids.push_back(token.id);
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        values = 0;
        for (const int id : ids) values += startup->model.ValuesOf(id)->size();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        startup.reset();
        state.ResumeTiming();
    }
    state.counters["values"] = static_cast<double>(values);
}

BENCHMARK(StartupLoad)->Name("startup/load")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StartupCheck)->Name("startup/check")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StartupValues)->Name("startup/values")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
