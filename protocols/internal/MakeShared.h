// std::make_shared for the library's own polymorphic classes (TokenDefinition) that destroys the
// object through its exact type, with a qualified destructor call: the shared pointers the
// library makes know the type, so their destruction needs no virtual dispatch.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace Halvik::Dorrant::IP::internal {

template <class T>
struct ExactTypeAllocator {
    using value_type = T;

    ExactTypeAllocator() noexcept = default;
    template <class U>
    ExactTypeAllocator(const ExactTypeAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* at, std::size_t count) noexcept {
        std::allocator<T>().deallocate(at, count);
    }

    // Constructs in the allocator, so that a class may keep the constructors that its own
    // shared pointers use private by befriending the allocator.
    template <class U, class... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }

    template <class U>
    void destroy(U* at) noexcept {
        at->U::~U();
    }

    template <class U>
    friend bool operator==(const ExactTypeAllocator&, const ExactTypeAllocator<U>&) noexcept {
        return true;
    }
};

template <class T, class... Arguments>
std::shared_ptr<T> MakeShared(Arguments&&... arguments) {
    return std::allocate_shared<T>(ExactTypeAllocator<T>(), std::forward<Arguments>(arguments)...);
}

}  // namespace Halvik::Dorrant::IP::internal
