// A generated catalogue shaped like a real one, for benchmarks and fuzzers: about 80 fields a
// protocol, protocol designators of about 10 bytes, qualified field designators of about 28
// bytes, half of them of exactly two parts and half of three or more. Deterministic for a seed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "MemoryNetworkModel.h"

namespace memorymodel {

struct GeneratedCounts {
    std::size_t protocols = 0;
    std::size_t fields = 0;
};

GeneratedCounts GenerateCatalogue(MemoryNetworkModel& model, std::size_t fields,
                                  std::size_t fieldsPerProtocol = 80, std::uint64_t seed = 1);

}  // namespace memorymodel
