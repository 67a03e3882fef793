// The four lookup workloads every lookup benchmark runs, over a catalogue's hit keys (listed
// designators, shuffled) and miss keys (of the same shape, not listed): cold walks all keys, hot
// cycles through the first kHotKeys, which stay in cache.
#pragma once

#include <algorithm>
#include <array>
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

inline std::array<LookupWorkload, 4> LookupWorkloads(const std::vector<std::string>& hits,
                                                     const std::vector<std::string>& misses) {
    const std::size_t all = hits.size();
    return {{
        {"hit-cold", &hits, all},
        {"hit-hot", &hits, std::min(kHotKeys, all)},
        {"miss-cold", &misses, misses.size()},
        {"miss-hot", &misses, std::min(kHotKeys, misses.size())},
    }};
}

}  // namespace bench
