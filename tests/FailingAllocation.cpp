#include "FailingAllocation.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

thread_local bool gArmed = false;
thread_local std::size_t gFailAt = 0;
thread_local std::size_t gCount = 0;
thread_local bool gFired = false;
std::atomic<std::ptrdiff_t> gLive{0};

void CountOrFail() {
    if (!gArmed) return;
    if (gCount++ == gFailAt) {
        gFired = true;
        throw std::bad_alloc();
    }
}

void* Allocate(std::size_t size) {
    CountOrFail();
    if (void* at = std::malloc(size ? size : 1)) {
        gLive.fetch_add(1, std::memory_order_relaxed);
        return at;
    }
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    CountOrFail();
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* at = std::aligned_alloc(align, rounded ? rounded : align)) {
        gLive.fetch_add(1, std::memory_order_relaxed);
        return at;
    }
    throw std::bad_alloc();
}

// A freed block is scribbled over before it goes back to malloc, so that code reading freed
// memory meets pointers that lead nowhere and texts that are no longer there, and fails, also in
// builds without AddressSanitizer (which then still reports the read itself).
constexpr unsigned char kFreedByte = 0xA5;

void Free(void* at) noexcept {
    if (!at) return;
    gLive.fetch_sub(1, std::memory_order_relaxed);
#if defined(__GLIBC__)
    std::memset(at, kFreedByte, malloc_usable_size(at));
#endif
    std::free(at);
}

}  // namespace

namespace testing_support {

AllocationFailure::AllocationFailure(std::size_t failAt) noexcept {
    gFailAt = failAt;
    gCount = 0;
    gFired = false;
    gArmed = true;
}

AllocationFailure::~AllocationFailure() {
    gArmed = false;
}

bool AllocationFailure::Fired() const noexcept {
    return gFired;
}

std::size_t AllocationFailure::Count() const noexcept {
    return gCount;
}

std::ptrdiff_t LiveAllocations() noexcept {
    return gLive.load(std::memory_order_relaxed);
}

}  // namespace testing_support

// ThreadSanitizer's runtime brings its own operator new and delete, linked whole into every
// binary: under it the hook stays unarmed (Fired is never true) and the tsan test preset leaves
// out the sweeps, which the debug, sanitize and valgrind runs make.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HDIP_TESTS_UNDER_TSAN 1
#endif
#endif

bool testing_support::AllocationHookAvailable() noexcept {
#if defined(HDIP_TESTS_UNDER_TSAN)
    return false;
#else
    return true;
#endif
}

#if !defined(HDIP_TESTS_UNDER_TSAN)

// Both the plain and the aligned forms draw from malloc, so the library's default operator
// delete frees them as usual.
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
// The nothrow forms too (std::stable_sort's buffer is one): left to the runtime, one would be
// freed by the operator delete above from another allocator under AddressSanitizer.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* at, const std::nothrow_t&) noexcept {
    Free(at);
}
void operator delete[](void* at, const std::nothrow_t&) noexcept {
    Free(at);
}
void operator delete(void* at) noexcept {
    Free(at);
}
void operator delete[](void* at) noexcept {
    Free(at);
}
void operator delete(void* at, std::size_t) noexcept {
    Free(at);
}
void operator delete[](void* at, std::size_t) noexcept {
    Free(at);
}
void operator delete(void* at, std::align_val_t) noexcept {
    Free(at);
}
void operator delete[](void* at, std::align_val_t) noexcept {
    Free(at);
}
void operator delete(void* at, std::size_t, std::align_val_t) noexcept {
    Free(at);
}
void operator delete[](void* at, std::size_t, std::align_val_t) noexcept {
    Free(at);
}

#endif  // !HDIP_TESTS_UNDER_TSAN
