// The lookup workloads every lookup benchmark runs, over a catalogue's hit keys (listed
// designators, shuffled) and miss keys, each cold (all keys in turn) and hot (the first kHotKeys
// in turn, which stay in cache). Two kinds of miss: "miss" is a listed designator with one letter
// changed (same protocol, same shape, same length: what a typo gives), "foreign" a designator whose
// protocol is none of the catalogue's (what a filter written for another catalogue gives).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::size_t kHotKeys = 64;

struct LookupWorkload {
    const char* name;
    const std::vector<std::string>* keys;
    std::size_t span;  // keys[0, span) are looked up in turn
};

inline std::vector<LookupWorkload> LookupWorkloads(
    const std::vector<std::string>& hits, const std::vector<std::string>& misses,
    const std::vector<std::string>* foreign = nullptr) {
    std::vector<LookupWorkload> workloads = {
        {"hit-cold", &hits, hits.size()},
        {"hit-hot", &hits, std::min(kHotKeys, hits.size())},
        {"miss-cold", &misses, misses.size()},
        {"miss-hot", &misses, std::min(kHotKeys, misses.size())},
    };
    if (foreign && !foreign->empty()) {
        workloads.push_back({"foreign-cold", foreign, foreign->size()});
        workloads.push_back({"foreign-hot", foreign, std::min(kHotKeys, foreign->size())});
    }
    return workloads;
}

}  // namespace bench
