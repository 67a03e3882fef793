// The host's sequence protocol, typed form, and range-for over it.
//
//   for (const auto& definition : manager.Protocols()) { ... }
//
// Range-for over the std::shared_ptr that holds a sequence (begin and end below) keeps the
// sequence alive for the whole loop, whoever else lets go of it. Range-for over the sequence
// itself (`*manager.Protocols()`) is as safe while its maker keeps it alive (a TokenManager keeps
// its listings for its own life).
//
// Range-for keeps alive only the object its range expression yields; every other temporary in
// that expression dies before the loop starts. So
// `for (auto& d : *TokenManager(&model).Definitions())` reads a listing that is already gone (the
// manager and the pointer were temporaries), as does range-for over a member or a view of any
// temporary. C++23 extends such temporaries to the end of the loop (P2718), but neither g++ 12
// nor clang 14 implements that, with -std=c++23 either. Keep the object in a variable first:
//
//   TokenManager manager(&model);
//   for (const auto& d : manager.Definitions()) { ... }   // sound: the loop holds the pointer
//
// Range-for takes one enumerator, reads Current once per element and disposes the enumerator
// when the loop ends, also when the loop is left by break, return or an exception. A sequence
// whose elements stand still in memory for the sequence's whole life may also offer them as a
// contiguous span (Contiguous); range-for then walks the span directly and hands out references
// into it, with no enumerator and no reference-count traffic.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <utility>

#include "contracts/Lifetime.h"
#include "contracts/sequence/IEnumerable.h"
#include "contracts/sequence/IEnumeratorOf.h"

namespace Halvik::Dorrant::IP {

template <class T>
class IEnumerableOf : public IEnumerable {
  public:
    // A new typed enumerator standing before the first element.
    virtual std::unique_ptr<IEnumeratorOf<T>> GetEnumerator() = 0;

    std::unique_ptr<IEnumerator> GetEnumerator2() override { return GetEnumerator(); }

    // The elements, when they stand still in memory for the life of this sequence; an empty span
    // otherwise (range-for then walks an enumerator instead).
    virtual std::span<const std::shared_ptr<T>> Contiguous() const noexcept HDIP_LIFETIMEBOUND {
        return {};
    }

    // Input iterator of range-for. Move-only: it owns the enumerator of its walk.
    class Iterator {
      public:
        using iterator_concept = std::input_iterator_tag;
        using value_type = std::shared_ptr<T>;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Iterator(Iterator&& other) noexcept { *this = std::move(other); }
        Iterator& operator=(Iterator&& other) noexcept {
            if (this != &other) {
                mEnumerator = std::move(other.mEnumerator);
                mCurrent = std::move(other.mCurrent);
                mAt = mEnumerator ? &mCurrent : other.mAt;  // an enumerator's walk reads mCurrent
                mEnd = other.mEnd;
                other.mAt = other.mEnd = nullptr;
            }
            return *this;
        }

        const std::shared_ptr<T>& operator*() const noexcept { return *mAt; }
        const std::shared_ptr<T>* operator->() const noexcept { return mAt; }

        Iterator& operator++() {
            if (mEnumerator) {
                Advance();
            } else {
                ++mAt;
            }
            return *this;
        }
        void operator++(int) { ++*this; }

        friend bool operator==(const Iterator& it, std::default_sentinel_t) noexcept {
            return it.mAt == it.mEnd;
        }

      private:
        friend class IEnumerableOf;

        explicit Iterator(std::span<const std::shared_ptr<T>> span) noexcept
            : mAt(span.data()), mEnd(span.data() + span.size()) {}

        explicit Iterator(std::unique_ptr<IEnumeratorOf<T>> enumerator)
            : mEnumerator(std::move(enumerator)), mAt(&mCurrent) {
            Advance();
        }

        // An enumerator's walk keeps mAt on mCurrent and mEnd null until the walk ends, when
        // both are null.
        void Advance() {
            if (mEnumerator && mEnumerator->MoveNext()) {
                mCurrent = mEnumerator->Current();
            } else {
                mEnumerator.reset();
                mCurrent.reset();
                mAt = nullptr;
            }
        }

        std::unique_ptr<IEnumeratorOf<T>> mEnumerator;
        std::shared_ptr<T> mCurrent;
        // The element read next: in a span, or mCurrent during an enumerator's walk.
        const std::shared_ptr<T>* mAt = nullptr;
        const std::shared_ptr<T>* mEnd = nullptr;
    };

    Iterator begin() {
        if (const auto span = Contiguous(); !span.empty()) return Iterator(span);
        return Iterator(GetEnumerator());
    }
    std::default_sentinel_t end() const noexcept { return {}; }
};

// Range-for over the shared pointer itself: the loop's range variable holds the pointer, and so
// the sequence, until the loop ends. An empty pointer (one moved from, say) walks nothing.
template <class T>
typename IEnumerableOf<T>::Iterator begin(const std::shared_ptr<IEnumerableOf<T>>& sequence) {
    if (!sequence) return {};
    return sequence->begin();
}
template <class T>
std::default_sentinel_t end(const std::shared_ptr<IEnumerableOf<T>>&) noexcept {
    return {};
}

}  // namespace Halvik::Dorrant::IP
