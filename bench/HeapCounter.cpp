/*
 * Replaces the global operator new and delete so that each allocation made through them passes
 * Counted and each release passes Release, which keep the two totals that Heap reports. Both sides
 * measure a block with malloc_usable_size, so freeing it subtracts what allocating it added.
 */
#include "HeapCounter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

std::size_t gAllocations = 0;
std::size_t gLiveBytes = 0;

void* Counted(void* at) {
    if (!at) throw std::bad_alloc();
    ++gAllocations;
    gLiveBytes += malloc_usable_size(at);
    return at;
}

// The size must be read before free, while the block is still valid. Null is ignored, as delete
// requires.
void Release(void* at) noexcept {
    if (!at) return;
    gLiveBytes -= malloc_usable_size(at);
    std::free(at);
}

}  // namespace

namespace bench {

HeapCounts Heap() noexcept {
    return {gAllocations, gLiveBytes};
}

}  // namespace bench

void* operator new(std::size_t size) {
    // malloc(0) may return null, which Counted would report as bad_alloc, so an empty request asks
    // for one byte.
    return Counted(std::malloc(size ? size : 1));
}
void* operator new[](std::size_t size) {
    return Counted(std::malloc(size ? size : 1));
}
void* operator new(std::size_t size, std::align_val_t align) {
    const auto alignment = static_cast<std::size_t>(align);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at
    // alignment 16 become 32.
    return Counted(std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment));
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return operator new(size, align);
}
void operator delete(void* at) noexcept {
    Release(at);
}
void operator delete[](void* at) noexcept {
    Release(at);
}
void operator delete(void* at, std::size_t) noexcept {
    Release(at);
}
void operator delete[](void* at, std::size_t) noexcept {
    Release(at);
}
void operator delete(void* at, std::align_val_t) noexcept {
    Release(at);
}
void operator delete[](void* at, std::align_val_t) noexcept {
    Release(at);
}
void operator delete(void* at, std::size_t, std::align_val_t) noexcept {
    Release(at);
}
void operator delete[](void* at, std::size_t, std::align_val_t) noexcept {
    Release(at);
}
