// The filter analysis as a filter toolbar calls it, timed call by call: a 200-byte filter of
// common fields analysed with completion, the cursor at each of its positions (filter-analyze/at),
// and every prefix of it as it is typed, the cursor at its end (filter-analyze/typed); and the same
// filter with a mistyped designator (tcp.prot), whose near matches every call looks for, the cursor
// at each position (filter-analyze/typo). Counters
// mean_us, p50_us, p99_us and max_us over every call, and calls (how many an iteration makes). The
// catalogue is the one named by HDIP_BENCH_CATALOGUE (a `tshark -G fields` dump, or fields and
// values in one file) with the value tables of HDIP_BENCH_VALUES when given, else the sample
// catalogue. Value tables are read before timing (an analyser reads each once and keeps it).
//
// filter-analyze/corpus analyses, without completion, every filter of the files that
// HDIP_BENCH_FILTERS names (colon-separated; one filter a line, lines starting with # left out),
// as a check of each one would, with counters refused (how many the analysis refused) and
// mean_us, p50_us, p99_us and max_us over the filters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CatalogueLoader.h"
#include "MemoryNetworkModel.h"
#include "World.h"
#include "catalogue/TokenManager.h"
#include "filter/FilterAnalyzer.h"
#include "finder/TokenFinder.h"

namespace bench {

namespace {

using Halvik::Dorrant::IP::FilterAnalyzer;
using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;

constexpr std::string_view kFilter =
    "ip.src == 192.168.1.0/24 && tcp.port in {80, 443, 8080..8090} && !(tcp.flags.syn == 1 && "
    "tcp.flags.ack == 0) || http.host contains \"example\" and eth.type == 0x0800 and ip.proto "
    "== TCP and frame.len > 100";

// The same with a designator mistyped: every analysis looks for its near matches.
constexpr std::string_view kTypo =
    "ip.src == 192.168.1.0/24 && tcp.prot in {80, 443, 8080..8090} && !(tcp.flags.syn == 1 && "
    "tcp.flags.ack == 0) || http.host contains \"example\" and eth.type == 0x0800 and ip.proto "
    "== TCP and frame.len > 100";

struct FilterWorld {
    FilterWorld() : loader(model) {
        model.SetJournaling(false);
        const bool loaded =
            bench::ForEachDump([&](const char* path, std::ifstream& in) { loader.Load(in, path); });
        if (!loaded) loader.Load(memorymodel::SampleCatalogue(), "sample");
        label = loaded ? "file" : "sample";
        loader.Finish();
        manager.emplace(&model);
        analyzer.emplace(TokenFinder(*manager), [this](const TokenDefinition& definition,
                                                       ::VValueTableConsumer& consumer) {
            const int id = loader.IdOf(definition.Designator().value_or(""));
            if (id < 0) return false;
            model.ReportValueTable(id, consumer);
            return true;
        });
    }
    memorymodel::MemoryNetworkModel model;
    memorymodel::CatalogueLoader loader;
    std::optional<TokenManager> manager;
    std::optional<FilterAnalyzer> analyzer;
    std::string label;
};

FilterWorld& World() {
    static FilterWorld world;
    return world;
}

// Times call(i) for every i below count; the iteration's time is their sum.
template <typename Call>
void Timed(benchmark::State& state, std::size_t count, Call call) {
    for (std::size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(call(i));  // tables read
    std::vector<double> all;
    for (auto _ : state) {
        double total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(call(i));
            const double micros =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count();
            all.push_back(micros);
            total += micros;
        }
        state.SetIterationTime(total / 1e6);
    }
    std::sort(all.begin(), all.end());
    const auto at = [&](double q) {
        return all[std::min(all.size() - 1,
                            static_cast<std::size_t>(q * static_cast<double>(all.size())))];
    };
    double sum = 0;
    for (const double micros : all) sum += micros;
    state.counters["mean_us"] = sum / static_cast<double>(all.size());
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = all.back();
    state.counters["calls"] = static_cast<double>(count);
}

void AnalyzeAt(benchmark::State& state) {
    const FilterAnalyzer& analyzer = *World().analyzer;
    state.SetLabel(World().label);
    Timed(state, kFilter.size() + 1, [&](std::size_t cursor) {
        return analyzer.Analyze(kFilter, cursor, 20).completion.total;
    });
}

void AnalyzeTyped(benchmark::State& state) {
    const FilterAnalyzer& analyzer = *World().analyzer;
    state.SetLabel(World().label);
    Timed(state, kFilter.size() + 1, [&](std::size_t length) {
        return analyzer.Analyze(kFilter.substr(0, length), length, 20).completion.total;
    });
}

void AnalyzeTypo(benchmark::State& state) {
    const FilterAnalyzer& analyzer = *World().analyzer;
    state.SetLabel(World().label);
    Timed(state, kTypo.size() + 1, [&](std::size_t cursor) {
        return analyzer.Analyze(kTypo, cursor, 20).error.nearMatches.size();
    });
}

std::vector<std::string> CorpusFilters() {
    std::vector<std::string> filters;
    const char* paths = std::getenv("HDIP_BENCH_FILTERS");
    for (std::string_view rest = paths ? paths : ""; !rest.empty();) {
        const auto colon = std::min(rest.find(':'), rest.size());
        std::ifstream in{std::string(rest.substr(0, colon))};
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') filters.push_back(line);
        rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
    return filters;
}

void AnalyzeCorpus(benchmark::State& state) {
    static const std::vector<std::string> filters = CorpusFilters();
    if (filters.empty()) {
        state.SkipWithError("HDIP_BENCH_FILTERS names no filters");
        return;
    }
    const FilterAnalyzer& analyzer = *World().analyzer;
    state.SetLabel(World().label);
    std::size_t refused = 0;
    for (const auto& filter : filters)
        refused += analyzer.Analyze(filter).error.message.empty() ? 0 : 1;
    Timed(state, filters.size(),
          [&](std::size_t i) { return analyzer.Analyze(filters[i]).error.nearMatches.size(); });
    state.counters["refused"] = static_cast<double>(refused);
}

}  // namespace

BENCHMARK(AnalyzeCorpus)
    ->Name("filter-analyze/corpus")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(AnalyzeAt)->Name("filter-analyze/at")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AnalyzeTyped)
    ->Name("filter-analyze/typed")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(AnalyzeTypo)->Name("filter-analyze/typo")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace bench
