// One catalogue to measure: the in-memory model holding it, a manager whose caches are built,
// the field definitions it lists, hit and miss keys in shuffled order, and the peers over the
// same definitions. Built once per size and shared by every benchmark of that size.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iostream>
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

// Calls read(path, in) for each dump that HDIP_BENCH_CATALOGUE and HDIP_BENCH_VALUES name, in
// that order, opened in binary; names on stderr one that cannot be opened. Whether any was read.
template <class Read>
bool ForEachDump(Read&& read) {
    bool any = false;
    for (const char* variable : {"HDIP_BENCH_CATALOGUE", "HDIP_BENCH_VALUES"}) {
        const char* path = std::getenv(variable);
        if (!path || !*path) continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "cannot open " << path << '\n';
            continue;
        }
        read(path, in);
        any = true;
    }
    return any;
}

// A generated catalogue of `fields` fields.
World& GeneratedWorld(std::size_t fields);
// The catalogue file named by HDIP_BENCH_CATALOGUE (fields and, optionally, values), or null.
World* FileWorld();

}  // namespace bench
