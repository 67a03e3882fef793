// Counts the benchmark binary's heap use through its global operator new and delete: the
// allocations made and the bytes live, so that a benchmark can show what a structure holds and
// that a lookup allocates nothing. Single-threaded use.
#pragma once

#include <cstddef>

namespace bench {

struct HeapCounts {
    std::size_t allocations = 0;
    std::size_t liveBytes = 0;
};

HeapCounts Heap() noexcept;

}  // namespace bench
