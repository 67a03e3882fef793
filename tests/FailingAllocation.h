// A test hook over the global operator new of the test binary: arm it, and the k-th allocation
// from then on (0-based) throws std::bad_alloc. Counting is per thread and off until armed.
// The hook also keeps a balance of live blocks (LiveAllocations), always on.
//
//   testing_support::AllocationFailure failure(k);   // armed for this scope
//   ... code under test ...
//   failure.Fired();                                 // whether the k-th allocation came
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <utility>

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

// Whether the hook is in this test binary. It is not under ThreadSanitizer, whose runtime brings
// its own operator new: tests that need the hook skip there (HDIP_NEEDS_ALLOCATION_HOOK).
bool AllocationHookAvailable() noexcept;

#define HDIP_NEEDS_ALLOCATION_HOOK()                   \
    if (!::testing_support::AllocationHookAvailable()) \
    GTEST_SKIP() << "needs the allocation hook (not under ThreadSanitizer)"

// Blocks obtained from the global operator new (every form) and not yet handed back, across all
// threads. Two readings around code whose objects should all be gone by the second tell a leak
// without valgrind.
std::ptrdiff_t LiveAllocations() noexcept;

// Runs operation with allocation k failing, for k = 0, 1, ... until a run in which none failed
// (or a test assertion failed), and after each run, with memory back, calls check. A failed
// allocation surfaces as std::bad_alloc from operation, which the sweep catches, or not at all
// (code may absorb it where it costs nothing); check decides whether the result is right.
// Returns the number of runs in which an allocation failed.
template <class Operation, class Check>
std::size_t SweepAllocationFailures(Operation&& operation, Check&& check,
                                    std::size_t limit = 100000) {
    for (std::size_t k = 0; k < limit; ++k) {
        bool fired = false;
        {
            AllocationFailure failure(k);
            try {
                operation();
            } catch (const std::bad_alloc&) {
            }
            fired = failure.Fired();
        }
        check();
        if (!fired || testing::Test::HasFailure()) return k;
    }
    return limit;
}

template <class Operation>
std::size_t SweepAllocationFailures(Operation&& operation) {
    return SweepAllocationFailures(std::forward<Operation>(operation), [] {});
}

}  // namespace testing_support
