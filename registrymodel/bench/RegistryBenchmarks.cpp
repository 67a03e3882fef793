// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The library over the live registry of libwireshark: the manager's walk beside the registry's
// own walk of the same calls, and lookups over the live catalogue beside the peers of bench/.
//
// Names read metric/contender: walk/registry (libwireshark's protocol and field walk reading
// every text a definition gives), walk/native (the same through the KOSM calls of the model,
// building nothing), walk/manager (a TokenManager's protocol and field walks, building both
// caches); lookup/<workload>/<contender> over every listed field designator.
// registrymodel/bench/report.py prints the table.
#include <benchmark/benchmark.h>
#include <epan/proto.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "HeapCounter.h"
#include "LookupWorkloads.h"
#include "Peers.h"
#include "RegistryModel.h"
#include "catalogue/TokenManager.h"

namespace {

using Clock = std::chrono::steady_clock;
using Halvik::Dorrant::IP::TokenManager;
using registrymodel::RegistryModel;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What a walk met: the count of definitions and a checksum of the bytes read, so that nothing
// is optimised away.
struct Met {
    std::size_t definitions = 0;
    std::size_t bytes = 0;
};

// libwireshark's own walk of what the model reads: each protocol's filter name and long name;
// each field's abbreviation, name, type and display, and whether the abbreviation starts with
// its protocol's filter name and ".".
[[gnu::noinline]] Met RegistryWalk() {
    Met met;
    void* protocolCookie = nullptr;
    for (int id = proto_get_first_protocol(&protocolCookie); id >= 0;
         id = proto_get_next_protocol(&protocolCookie)) {
        ++met.definitions;
        const protocol_t* protocol = find_protocol_by_id(id);
        const char* filterName = proto_get_protocol_filter_name(id);
        const std::size_t filterSize = std::strlen(filterName);
        met.bytes += filterSize + std::strlen(proto_get_protocol_long_name(protocol));
    }
    for (int id = proto_get_first_protocol(&protocolCookie); id >= 0;
         id = proto_get_next_protocol(&protocolCookie)) {
        const char* filterName = proto_get_protocol_filter_name(id);
        const std::size_t filterSize = std::strlen(filterName);
        void* fieldCookie = nullptr;
        for (header_field_info* field = proto_get_first_protocol_field(id, &fieldCookie); field;
             field = proto_get_next_protocol_field(id, &fieldCookie)) {
            ++met.definitions;
            const bool qualified = std::strncmp(field->abbrev, filterName, filterSize) == 0 &&
                                   field->abbrev[filterSize] == '.';
            met.bytes += std::strlen(field->abbrev) + std::strlen(field->name) + field->type +
                         static_cast<std::size_t>(field->display) + qualified;
        }
    }
    return met;
}

// The same walks through the model's KOSM calls, with the reads a definition makes.
[[gnu::noinline]] Met NativeWalk(KOSM::INetworkModel& model) {
    Met met;
    for (const KOSM::VTokenType type : {KOSM::kProtocolType, KOSM::kProtocolFieldType}) {
        KOSM::IDefinitionIterator* iterator = nullptr;
        if (model.CreateDefinitionIterator(0, type, &iterator) != 0) continue;
        std::array<char, KOSM::kTextCapacity> buffer{};
        while (iterator->Next() == 0) {
            KOSM::ITokenDefinition* native = nullptr;
            if (iterator->GetCurrent(&native) != 0) continue;
            ++met.definitions;
            if (native->GetDesignator(KOSM::kTextCapacity, buffer.data()) == 0)
                met.bytes += std::strlen(buffer.data());
            if (native->GetDisplayName(KOSM::kTextCapacity, buffer.data()) == 0)
                met.bytes += std::strlen(buffer.data());
            KOSM::VTokenType code = 0;
            KOSM::VTokenFormat format = 0;
            native->GetType(&code);
            native->GetFormat(&format);
            met.bytes += static_cast<std::size_t>(code + format);
            KOSM::ITokenDefinition* protocol = nullptr;
            if (native->GetProtocol(&protocol) == 0 && protocol &&
                protocol->GetDesignator(KOSM::kTextCapacity, buffer.data()) == 0)
                met.bytes += std::strlen(buffer.data());
        }
        model.ReleaseDefinitionIterator(iterator);
    }
    return met;
}

void WalkRegistry(benchmark::State& state) {
    std::size_t definitions = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const Met met = RegistryWalk();
        state.SetIterationTime(Since(start));
        benchmark::DoNotOptimize(met.bytes);
        definitions = met.definitions;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * definitions));
}

void WalkNative(benchmark::State& state) {
    RegistryModel& model = RegistryModel::Open();
    std::size_t definitions = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const Met met = NativeWalk(model);
        state.SetIterationTime(Since(start));
        benchmark::DoNotOptimize(met.bytes);
        definitions = met.definitions;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * definitions));
}

// The manager's two walks, building both caches; its destruction is not timed.
// Counts the heap allocations the walks make a definition, beside the fewest a definition can
// take: its object (with its shared pointer's control block) and each of its two std::string
// properties that does not fit in the string itself.
void WalkManager(benchmark::State& state) {
    RegistryModel& model = RegistryModel::Open();
    const std::size_t definitions = RegistryWalk().definitions;
    std::size_t allocations = 0;
    std::size_t bound = 0;
    std::size_t cached = 0;
    for (auto _ : state) {
        TokenManager manager(&model);
        const std::size_t before = bench::Heap().allocations;
        const auto start = Clock::now();
        benchmark::DoNotOptimize(manager.Definitions());
        state.SetIterationTime(Since(start));
        allocations += bench::Heap().allocations - before;
        if (bound == 0) {
            const std::size_t inPlace = std::string().capacity();
            for (const auto& listing : {manager.Protocols(), manager.Definitions()}) {
                for (const auto& definition : *listing) {
                    ++cached;
                    bound += 1 + (definition->Designator()->size() > inPlace) +
                             (definition->DisplayName().value_or("").size() > inPlace);
                }
            }
        }
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["allocs_per_def"] =
        static_cast<double>(allocations) / iterations / static_cast<double>(cached);
    state.counters["bound_allocs_per_def"] =
        static_cast<double>(bound) / static_cast<double>(cached);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * definitions));
}

// The live catalogue with its caches built, the listed field designators as hit keys (shuffled),
// keys of the same shape that are not listed as misses, and the peers over the same definitions.
struct LiveWorld {
    std::optional<Halvik::Dorrant::IP::TokenManager> manager;
    std::vector<bench::Definition> definitions;
    std::vector<std::string> hits;
    std::vector<std::string> misses;
    std::vector<std::unique_ptr<bench::Peer>> peers;
};

LiveWorld& World() {
    static LiveWorld world;
    static const bool built = [] {
        LiveWorld& made = world;
        made.manager.emplace(&RegistryModel::Open());
        for (const auto& definition : *made.manager->Definitions())
            made.definitions.push_back(definition);
        std::vector<std::size_t> order(made.definitions.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::mt19937_64 random(42);
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t at : order) {
            const std::string& key = *made.definitions[at]->Designator();
            made.hits.push_back(key);
            std::string miss = key;  // one letter changed in the middle: same shape and length
            miss[miss.size() / 2] = miss[miss.size() / 2] == '#' ? '%' : '#';
            made.misses.push_back(std::move(miss));
        }
        for (std::size_t p = 0; p < bench::kPeerCount; ++p)
            made.peers.push_back(bench::MakePeer(p, made.definitions));
        return true;
    }();
    (void)built;
    return world;
}

template <class Find>
void Lookups(benchmark::State& state, const std::vector<std::string>& keys, std::size_t span,
             Find&& find) {
    std::size_t at = 0;
    for (auto _ : state) {
        auto found = find(keys[at]);
        benchmark::DoNotOptimize(found);
        if (++at == span) at = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void RegisterLookups() {
    LiveWorld& world = World();
    for (const auto& workload : bench::LookupWorkloads(world.hits, world.misses)) {
        const std::string prefix = std::string("lookup/") + workload.name + "/";
        benchmark::RegisterBenchmark(
            (prefix + "library").c_str(), [&world, workload](benchmark::State& state) {
                Lookups(state, *workload.keys, workload.span, [&](const std::string& key) {
                    return world.manager->FindTokenDefinition(key);
                });
            });
        for (std::size_t p = 0; p < world.peers.size(); ++p) {
            if (!world.peers[p]) continue;  // its library was not found at configure time
            benchmark::RegisterBenchmark(
                (prefix + "peer" + std::to_string(p)).c_str(),
                [&world, workload, p](benchmark::State& state) {
                    bench::VisitPeer(p, *world.peers[p], [&](const auto& peer) {
                        Lookups(state, *workload.keys, workload.span,
                                [&](const std::string& key) { return peer.Find(key); });
                        state.SetLabel(peer.Name());
                    });
                });
        }
    }
}

// The set-up, once: its time and the registry's counts, as counters of a benchmark of its own.
void SetUp(benchmark::State& state) {
    RegistryModel& model = RegistryModel::Open();
    for (auto _ : state) benchmark::DoNotOptimize(&model);
    state.counters["setup_ms"] = model.SetUpSeconds() * 1000;
    state.counters["registrations"] = static_cast<double>(RegistryWalk().definitions);
    state.counters["listed_fields"] = static_cast<double>(World().definitions.size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RegistryModel::Open();  // hermetic, with plugins and every prefix
    benchmark::RegisterBenchmark("setup/registry", SetUp)->Iterations(1);
    benchmark::RegisterBenchmark("walk/registry", WalkRegistry)->UseManualTime();
    benchmark::RegisterBenchmark("walk/native", WalkNative)->UseManualTime();
    benchmark::RegisterBenchmark("walk/manager", WalkManager)->UseManualTime();
    RegisterLookups();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    World().manager.reset();
    RegistryModel::Close();
    return 0;
}
