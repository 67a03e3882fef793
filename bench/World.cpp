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
    std::mt19937_64 random(42);
    std::vector<std::size_t> order(world.definitions.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    world.hits.reserve(order.size());
    world.misses.reserve(order.size());
    for (std::size_t at : order) {
        const std::string& key = *world.definitions[at]->Designator();
        world.hits.push_back(key);
        std::string miss = key;  // one letter changed in the middle: same shape, same length
        miss[miss.size() / 2] = miss[miss.size() / 2] == '#' ? '%' : '#';
        world.misses.push_back(std::move(miss));
    }
    for (std::size_t p = 0; p < kPeerCount; ++p)
        world.peers.push_back(MakePeer(p, world.definitions));
}

}  // namespace

World& GeneratedWorld(std::size_t fields) {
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
    world = std::move(made);
    return world.get();
}

}  // namespace bench
