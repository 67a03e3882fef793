// A test hook over the global operator new of the test binary: arm it, and the k-th allocation
// from then on (0-based) throws std::bad_alloc. Counting is per thread and off until armed.
//
//   testing_support::AllocationFailure failure(k);   // armed for this scope
//   ... code under test ...
//   failure.Fired();                                 // whether the k-th allocation came
#pragma once

#include <cstddef>

namespace testing_support {

class AllocationFailure {
  public:
    explicit AllocationFailure(std::size_t failAt) noexcept;
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
    ~AllocationFailure();

    bool Fired() const noexcept;
    // Allocations counted since arming (the failed one included).
    std::size_t Count() const noexcept;
};

// Calls body with allocation number k failing, for k = 0, 1, ... until a run where no allocation
// failed. Returns the number of runs in which one did. body must tolerate std::bad_alloc.
template <class Body>
std::size_t SweepAllocationFailures(Body&& body, std::size_t limit = 100000) {
    for (std::size_t k = 0; k < limit; ++k) {
        bool fired = false;
        {
            AllocationFailure failure(k);
            body(k);
            fired = failure.Fired();
        }
        if (!fired) return k;
    }
    return limit;
}

}  // namespace testing_support
