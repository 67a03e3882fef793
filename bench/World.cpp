/*
 * Builds the benchmark worlds: a model is filled by the generator or from a catalogue file, then
 * Complete puts a manager over it and derives the keys and peers. Both getters keep their worlds
 * in static storage, so a world is built once and shared by later callers. The model must be
 * filled before Complete runs, since the definitions are read from the manager there.
 */
#include "World.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>

#include "CatalogueLoader.h"
#include "GeneratedCatalogue.h"

namespace bench {

namespace {

void Complete(World& world) {
    world.model.SetJournaling(false);
    world.manager.emplace(&world.model);
    const auto fields = world.manager->Definitions();
    for (const auto& definition : *fields) world.definitions.push_back(definition);
    // The fixed seed repeats the same shuffle from run to run for a given library. hits, misses
    // and foreign are all filled in this order, so equal indexes derive from the same definition.
    std::mt19937_64 random(42);
    std::vector<std::size_t> order(world.definitions.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    world.hits.reserve(order.size());
    world.misses.reserve(order.size());
    world.foreign.reserve(order.size());
    const auto listed = [&](const std::string& text) {
        return world.manager->FindTokenDefinition(text) != nullptr ||
               world.manager->FindProtocolDefinition(text) != nullptr;
    };
    for (std::size_t at : order) {
        const std::string& key = *world.definitions[at]->Designator();
        world.hits.push_back(key);
        // One letter off: the letter nearest the middle becomes the next letter that makes no key.
        std::string miss = key;
        // Searches from the middle towards the end for a lower-case letter; if there is none, the
        // middle character itself is replaced, whatever it is.
        std::size_t middle = miss.size() / 2;
        while (middle < miss.size() && (miss[middle] < 'a' || miss[middle] > 'z')) ++middle;
        if (middle == miss.size()) middle = miss.size() / 2;
        const char original = miss[middle];
        // Candidates start at 'a', not after the original: "abcd" has its middle at 'c' and first
        // tries "abad".
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            if (letter == original) continue;
            miss[middle] = letter;
            if (!listed(miss)) break;
        }
        world.misses.push_back(std::move(miss));
        // No listed protocol: the first component (the protocol's) made one that is none.
        std::string foreign = key;
        // Without a dot the whole key is the first component. "ip.src" becomes "ipz.src", with
        // more z's added while the component is still listed.
        const std::size_t dot = std::min(foreign.find('.'), foreign.size());
        std::string protocol = foreign.substr(0, dot) + "z";
        while (listed(protocol)) protocol += 'z';
        foreign.replace(0, dot, protocol);
        world.foreign.push_back(std::move(foreign));
    }
    // Null peers are stored too, so that a peer's index in the vector remains its number for
    // VisitPeer.
    for (std::size_t p = 0; p < kPeerCount; ++p)
        world.peers.push_back(MakePeer(p, world.definitions));
}

}  // namespace

World& GeneratedWorld(std::size_t fields) {
    // Worlds are held by pointer, so returned references stay valid as other sizes are added.
    static std::map<std::size_t, std::unique_ptr<World>> worlds;
    auto& world = worlds[fields];
    if (!world) {
        world = std::make_unique<World>();
        world->label = std::to_string(fields);
        const auto counts = memorymodel::GenerateCatalogue(world->model, fields);
        world->protocols = counts.protocols;
        world->fields = counts.fields;
        Complete(*world);
    }
    return *world;
}

World* FileWorld() {
    static std::unique_ptr<World> world;
    static bool tried = false;
    if (tried) return world.get();
    // Set before any work, so a missing variable or unopenable file is remembered as null and not
    // tried again.
    tried = true;
    const char* path = std::getenv("HDIP_BENCH_CATALOGUE");
    if (!path || !*path) return nullptr;
    auto made = std::make_unique<World>();
    made->label = "file";
    memorymodel::CatalogueLoader loader(made->model);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot open " << path << '\n';
        return nullptr;
    }
    loader.Load(in, path);
    loader.Finish();
    made->protocols = loader.Counts().protocols;
    made->fields = loader.Counts().fields;
    Complete(*made);
    // Stored only once complete; the early returns leave world null.
    world = std::move(made);
    return world.get();
}

}  // namespace bench
