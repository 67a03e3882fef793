// One catalogue to measure: the in-memory model holding it, a manager whose caches are built,
// the field definitions it lists, hit and miss keys in shuffled order, and the peers over the
// same definitions. Built once per size and shared by every benchmark of that size.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MemoryNetworkModel.h"
#include "Peers.h"
#include "catalogue/TokenManager.h"

namespace bench {

struct World {
    std::string label;
    memorymodel::MemoryNetworkModel model;
    std::size_t protocols = 0;
    std::size_t fields = 0;
    std::optional<Halvik::Dorrant::IP::TokenManager> manager;
    std::vector<Definition> definitions;  // the manager's field listing, copied
    std::vector<std::string> hits;        // every field designator, shuffled
    std::vector<std::string> misses;      // a listed designator with one letter changed
    std::vector<std::string> foreign;     // designators whose protocol is not listed
    std::vector<std::unique_ptr<Peer>> peers;
};

// A generated catalogue of `fields` fields.
World& GeneratedWorld(std::size_t fields);
// The catalogue file named by HDIP_BENCH_CATALOGUE (fields and, optionally, values), or null.
World* FileWorld();

}  // namespace bench
