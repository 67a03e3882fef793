// The library's figures beside what a host would otherwise use, in one binary and one run.
//
// Names read metric/workload/contender/size: walk, lookup (hit|miss × cold|hot), list, enumerate
// and memory, over generated catalogues of 10^3 to 10^6 fields (and a catalogue file when
// HDIP_BENCH_CATALOGUE names one). bench/report.py turns a JSON run into the table of ratios.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "HeapCounter.h"
#include "LookupWorkloads.h"
#include "World.h"
#include "catalogue/TokenDefinitionEnumerable.h"

namespace bench {

namespace {

using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;
using Halvik::Dorrant::IP::TokenManager;

// Minor page faults of the process so far: first touches of memory taken from the system.
double MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

std::size_t HeapInUse() {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What a plain host loop would build from the same native calls: an entry per definition, its
// scope looked up in its own protocol map, inserted into a transparent std::unordered_map.
struct PlainEntry {
    std::optional<std::string> designator;
    std::optional<std::string> displayName;
    KOSM::VTokenType type = 0;
    KOSM::VTokenFormat format = 0;
    std::shared_ptr<PlainEntry> scope;
};
using PlainMap =
    std::unordered_map<std::string, std::shared_ptr<PlainEntry>, TransparentHash, std::equal_to<>>;

std::optional<std::string> ReadText(KOSM::VResult result, const char* buffer) {
    if (result != 0) return std::nullopt;
    return std::string(buffer, strnlen(buffer, KOSM::kTextCapacity));
}

[[gnu::noinline]] void PlainWalk(KOSM::INetworkModel& model, KOSM::VTokenType type, PlainMap& map,
                                 const PlainMap* protocols) {
    KOSM::IDefinitionIterator* iterator = nullptr;
    if (model.CreateDefinitionIterator(0, type, &iterator) != 0 || !iterator) return;
    while (iterator->Next() == 0) {
        KOSM::ITokenDefinition* native = nullptr;
        if (iterator->GetCurrent(&native) != 0 || !native) continue;
        auto entry = std::make_shared<PlainEntry>();
        std::array<char, KOSM::kTextCapacity> buffer{};
        entry->designator =
            ReadText(native->GetDesignator(KOSM::kTextCapacity, buffer.data()), buffer.data());
        entry->displayName =
            ReadText(native->GetDisplayName(KOSM::kTextCapacity, buffer.data()), buffer.data());
        native->GetType(&entry->type);
        native->GetFormat(&entry->format);
        KOSM::ITokenDefinition* protocol = nullptr;
        const PlainMap& scopes = protocols ? *protocols : map;
        if (native->GetProtocol(&protocol) == 0 && protocol &&
            protocol->GetDesignator(KOSM::kTextCapacity, buffer.data()) == 0) {
            const auto found = scopes.find(
                std::string_view(buffer.data(), strnlen(buffer.data(), KOSM::kTextCapacity)));
            if (found != scopes.end()) {
                entry->scope = found->second;
                entry->designator =
                    *found->second->designator + "." + entry->designator.value_or("");
            }
        }
        if (entry->designator) {
            std::string key = *entry->designator;
            map.emplace(std::move(key), std::move(entry));
        }
    }
    model.ReleaseDefinitionIterator(iterator);
}

// Both walks also count the page faults per definition: memory that the allocator handed back to
// the system after the previous iteration and that this one touches afresh.
void WalkLibrary(benchmark::State& state, World& world) {
    double faults = 0;
    for (auto _ : state) {
        TokenManager manager(&world.model);
        const double faultsBefore = MinorFaults();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(manager.Definitions());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        faults += MinorFaults() - faultsBefore;
    }
    const double items = static_cast<double>(state.iterations() * (world.protocols + world.fields));
    state.counters["faults_per_def"] = faults / items;
    state.SetItemsProcessed(state.iterations() * (world.protocols + world.fields));
}

void WalkPlain(benchmark::State& state, World& world) {
    double faults = 0;
    for (auto _ : state) {
        PlainMap protocols, fields;
        const double faultsBefore = MinorFaults();
        const auto start = std::chrono::steady_clock::now();
        PlainWalk(world.model, KOSM::kProtocolType, protocols, nullptr);
        PlainWalk(world.model, KOSM::kProtocolFieldType, fields, &protocols);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        faults += MinorFaults() - faultsBefore;
        benchmark::DoNotOptimize(fields.size());
    }
    const double items = static_cast<double>(state.iterations() * (world.protocols + world.fields));
    state.counters["faults_per_def"] = faults / items;
    state.SetItemsProcessed(state.iterations() * (world.protocols + world.fields));
}

// One lookup per iteration, cycling over keys; counts the allocations the lookups made. find is
// inlined here; what it calls (the library's FindEntry, a peer's Find, the interface's virtual
// FindDefinition) is one out-of-line call a lookup.
template <class Find>
void Lookups(benchmark::State& state, const std::vector<std::string>& keys, std::size_t span,
             Find&& find) {
    std::size_t at = 0;
    const std::size_t before = Heap().allocations;
    for (auto _ : state) {
        auto found = find(keys[at]);
        benchmark::DoNotOptimize(found);
        if (++at == span) at = 0;
    }
    state.counters["allocs_per_lookup"] =
        static_cast<double>(Heap().allocations - before) / static_cast<double>(state.iterations());
    state.counters["catalogue_keys"] = static_cast<double>(keys.size());  // for the picture
    state.SetItemsProcessed(state.iterations());
}

void RegisterLookups(World& world) {
    for (const auto& workload : bench::LookupWorkloads(world.hits, world.misses, &world.foreign)) {
        const std::string prefix = std::string("lookup/") + workload.name + "/";
        benchmark::RegisterBenchmark((prefix + "library/" + world.label).c_str(),
                                     [&world, workload](benchmark::State& state) {
                                         Lookups(state, *workload.keys, workload.span,
                                                 [&](const std::string& key) {
                                                     return world.manager->FindTokenDefinition(key);
                                                 });
                                     });
        benchmark::RegisterBenchmark(
            (prefix + "library-interface/" + world.label).c_str(),
            [&world, workload](benchmark::State& state) {
                Halvik::Dorrant::IP::ITokenManager& host = *world.manager;
                Lookups(state, *workload.keys, workload.span,
                        [&](const std::string& key) { return host.FindDefinition(key); });
            });
        // The same call with the optional made by the host's compiler, as before the interface
        // had its text overloads.
        benchmark::RegisterBenchmark(
            (prefix + "library-interface-optional/" + world.label).c_str(),
            [&world, workload](benchmark::State& state) {
                Halvik::Dorrant::IP::ITokenManager& host = *world.manager;
                Lookups(state, *workload.keys, workload.span, [&](const std::string& key) {
                    return host.FindDefinition(std::optional<std::string_view>(key));
                });
            });
        benchmark::RegisterBenchmark(
            (prefix + "interface-floor/" + world.label).c_str(),
            [&world, workload](benchmark::State& state) {
                const bool hits = workload.keys == &world.hits;
                InterfaceFloor floor(hits ? world.definitions.front() : nullptr);
                Halvik::Dorrant::IP::ITokenManager* host = &floor;
                benchmark::DoNotOptimize(host);
                Lookups(state, *workload.keys, workload.span,
                        [&](const std::string& key) { return host->FindDefinition(key); });
            });
#if defined(HDIP_BENCH_ABSL)
        benchmark::RegisterBenchmark(
            (prefix + "absl-interface/" + world.label).c_str(),
            [&world, workload](benchmark::State& state) {
                AbslInterface peer(world.definitions);
                Halvik::Dorrant::IP::ITokenManager* host = &peer;
                benchmark::DoNotOptimize(host);
                Lookups(state, *workload.keys, workload.span,
                        [&](const std::string& key) { return host->FindDefinition(key); });
            });
#endif
        for (std::size_t p = 0; p < world.peers.size(); ++p) {
            if (!world.peers[p]) continue;
            benchmark::RegisterBenchmark(
                (prefix + "peer" + std::to_string(p) + "/" + world.label).c_str(),
                [&world, workload, p](benchmark::State& state) {
                    VisitPeer(p, *world.peers[p], [&](const auto& peer) {
                        Lookups(state, *workload.keys, workload.span,
                                [&](const std::string& key) { return peer.Find(key); });
                        state.SetLabel(peer.Name());
                    });
                });
        }
    }
}

void ListLibrary(benchmark::State& state, World& world) {
    const auto fields = world.manager->Definitions();
    for (auto _ : state) {
        unsigned types = 0;
        for (const auto& definition : *fields) types += static_cast<unsigned>(definition->Type());
        benchmark::DoNotOptimize(types);
    }
    state.SetItemsProcessed(state.iterations() * world.fields);
}

void ListVector(benchmark::State& state, World& world) {
    for (auto _ : state) {
        unsigned types = 0;
        for (const auto& definition : world.definitions)
            types += static_cast<unsigned>(definition->Type());
        benchmark::DoNotOptimize(types);
    }
    state.SetItemsProcessed(state.iterations() * world.fields);
}

// A listing walked through the host's sequence protocol: GetEnumerator, MoveNext, Current (each
// a virtual call into the library, as for a host).
void ListSequence(benchmark::State& state, World& world) {
    const auto fields = world.manager->Definitions();
    for (auto _ : state) {
        unsigned types = 0;
        const auto enumerator = fields->GetEnumerator();
        while (enumerator->MoveNext())
            types += static_cast<unsigned>(enumerator->Current()->Type());
        benchmark::DoNotOptimize(types);
    }
    state.SetItemsProcessed(state.iterations() * world.fields);
}

// The same protocol over a std::vector (Peers.cpp), called alike: three virtual calls into code
// this loop cannot see.
void ListSequenceVector(benchmark::State& state, World& world) {
    const auto fields = MakeVectorSequence(world.definitions);
    benchmark::DoNotOptimize(fields.get());
    for (auto _ : state) {
        unsigned types = 0;
        const auto enumerator = fields->GetEnumerator();
        while (enumerator->MoveNext())
            types += static_cast<unsigned>(enumerator->Current()->Type());
        benchmark::DoNotOptimize(types);
    }
    state.SetItemsProcessed(state.iterations() * world.fields);
}

// The floor of any listing that hands out shared pointers: a vector walk copying each one.
void ListVectorCopy(benchmark::State& state, World& world) {
    for (auto _ : state) {
        unsigned types = 0;
        for (std::size_t at = 0; at < world.definitions.size(); ++at) {
            std::shared_ptr<TokenDefinition> definition = world.definitions[at];
            benchmark::DoNotOptimize(definition);
            types += static_cast<unsigned>(definition->Type());
        }
        benchmark::DoNotOptimize(types);
    }
    state.SetItemsProcessed(state.iterations() * world.fields);
}

void EnumerateLibrary(benchmark::State& state, World& world) {
    TokenDefinitionEnumerable fields(&world.model, KOSM::kProtocolFieldType);
    for (auto _ : state) {
        for (const auto& definition : fields) benchmark::DoNotOptimize(definition->Type());
    }
    state.SetItemsProcessed(state.iterations() * world.fields);
}

// The bare native walk with the reads a definition makes, building nothing.
void EnumerateNative(benchmark::State& state, World& world) {
    KOSM::INetworkModel& model = world.model;
    for (auto _ : state) {
        KOSM::IDefinitionIterator* iterator = nullptr;
        model.CreateDefinitionIterator(0, KOSM::kProtocolFieldType, &iterator);
        while (iterator->Next() == 0) {
            KOSM::ITokenDefinition* native = nullptr;
            if (iterator->GetCurrent(&native) != 0) continue;
            std::array<char, KOSM::kTextCapacity> buffer{};
            native->GetDesignator(KOSM::kTextCapacity, buffer.data());
            native->GetDisplayName(KOSM::kTextCapacity, buffer.data());
            KOSM::VTokenType type = 0;
            KOSM::VTokenFormat format = 0;
            native->GetType(&type);
            native->GetFormat(&format);
            KOSM::ITokenDefinition* protocol = nullptr;
            if (native->GetProtocol(&protocol) == 0 && protocol) {
                protocol->GetDesignator(KOSM::kTextCapacity, buffer.data());
            }
            benchmark::DoNotOptimize(buffer);
            benchmark::DoNotOptimize(type + format);
        }
        model.ReleaseDefinitionIterator(iterator);
    }
    state.SetItemsProcessed(state.iterations() * world.fields);
}

// A cache's listing object with its map and the shared pointer's control block, as made by
// std::make_shared (an estimate from outside the library: its map, its vtables and weak count).
constexpr std::size_t kListingBytes = sizeof(Halvik::Dorrant::IP::DesignatorMap) + 48;

// A manager that can tell what its caches hold beyond the definitions.
class MeasuredManager : public TokenManager {
  public:
    using TokenManager::TokenManager;
    std::size_t CacheOverheadBytes() {
        return ReloadProtocols().OverheadBytes() + ReloadDefinitions().OverheadBytes() +
               2 * kListingBytes;
    }
};

// Heap bytes per cached definition: the definitions themselves (objects, control blocks, text)
// and the caches' overhead (entry lists and indexes); beside them, each peer's index over the
// same definitions (its nodes or slots and its key copies).
void Memory(benchmark::State& state, World& world) {
    const double entries = static_cast<double>(world.protocols + world.fields);
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        MeasuredManager manager(&world.model);
        manager.Definitions();
        const std::size_t all = HeapInUse() - before;
        const std::size_t overhead = manager.CacheOverheadBytes();
        state.counters["definition_bytes"] = static_cast<double>(all - overhead) / entries;
        state.counters["cache_overhead_bytes"] = static_cast<double>(overhead) / entries;
        for (std::size_t p = 0; p < kPeerCount; ++p) {
            const std::size_t start = HeapInUse();
            const auto peer = MakePeer(p, world.definitions);
            if (!peer) continue;
            state.counters["peer" + std::to_string(p) + "_index_bytes"] =
                static_cast<double>(HeapInUse() - start) / static_cast<double>(world.fields);
        }
    }
}

void RegisterWorld(World& world) {
    const std::string n = world.label;
    benchmark::RegisterBenchmark(("walk/library/" + n).c_str(), [&](benchmark::State& s) {
        WalkLibrary(s, world);
    })->UseManualTime();
    benchmark::RegisterBenchmark(("walk/plain-unordered_map/" + n).c_str(),
                                 [&](benchmark::State& s) { WalkPlain(s, world); })
        ->UseManualTime();
    RegisterLookups(world);
    benchmark::RegisterBenchmark(("list/library/" + n).c_str(),
                                 [&](benchmark::State& s) { ListLibrary(s, world); });
    benchmark::RegisterBenchmark(("list/vector/" + n).c_str(),
                                 [&](benchmark::State& s) { ListVector(s, world); });
    benchmark::RegisterBenchmark(("list/sequence/" + n).c_str(),
                                 [&](benchmark::State& s) { ListSequence(s, world); });
    benchmark::RegisterBenchmark(("list/sequence-vector/" + n).c_str(),
                                 [&](benchmark::State& s) { ListSequenceVector(s, world); });
    benchmark::RegisterBenchmark(("list/vector-copy/" + n).c_str(),
                                 [&](benchmark::State& s) { ListVectorCopy(s, world); });
    benchmark::RegisterBenchmark(("enumerate/library/" + n).c_str(),
                                 [&](benchmark::State& s) { EnumerateLibrary(s, world); });
    benchmark::RegisterBenchmark(("enumerate/native/" + n).c_str(),
                                 [&](benchmark::State& s) { EnumerateNative(s, world); });
    benchmark::RegisterBenchmark(("memory/library/" + n).c_str(), [&](benchmark::State& s) {
        Memory(s, world);
    })->Iterations(1);
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::size_t> sizes = {1000, 10000, 100000, 1000000};
    if (const char* only = std::getenv("HDIP_BENCH_SIZES")) {
        sizes.clear();
        for (std::string list = only; !list.empty();) {
            const auto comma = list.find(',');
            sizes.push_back(std::stoul(list.substr(0, comma)));
            list = comma == std::string::npos ? "" : list.substr(comma + 1);
        }
    }
    for (std::size_t size : sizes) bench::RegisterWorld(bench::GeneratedWorld(size));
    if (auto* file = bench::FileWorld()) bench::RegisterWorld(*file);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
