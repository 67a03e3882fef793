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
// into it, with no enumerator and no reference-count traffic. A sequence is a forward range
// (std::ranges::forward_range) whose end is an iterator too, so the standard algorithms and the
// containers' iterator-pair constructors take it; a complete listing's Contiguous() is a
// contiguous one (a std::span), for what needs random access (std::ranges::sort of a copy,
// binary search, an index).
#pragma once

#include <cstddef>
#include <deque>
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

    // Forward iterator of range-for and of the standard algorithms, over a sequence's contiguous
    // span or through one enumerator. Copies walk on their own: over an enumerator they share its
    // walk and keep the elements that some copy has read and another has not reached yet (a lone
    // iterator keeps only its current element), so `std::ranges::max_element(*listing)` and
    // `std::vector v(listing->begin(), listing->end())` read every element once. The enumerator
    // is disposed when a copy walks past the last element, or when the last copy is destroyed.
    // A moved-from iterator is an end iterator. An iterator does not keep its sequence alive.
    class Iterator {
      public:
        using iterator_concept = std::forward_iterator_tag;
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::shared_ptr<T>;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::shared_ptr<T>*;
        using reference = const std::shared_ptr<T>&;

        Iterator() = default;  // the end of every walk
        Iterator(const Iterator&) = default;
        Iterator& operator=(const Iterator&) = default;
        Iterator(Iterator&& other) noexcept { *this = std::move(other); }
        Iterator& operator=(Iterator&& other) noexcept {
            if (this != &other) {
                mWalk = std::move(other.mWalk);
                mAt = other.mAt;
                mEnd = other.mEnd;
                mPosition = other.mPosition;
                other.mAt = other.mEnd = nullptr;
            }
            return *this;
        }
        ~Iterator() = default;

        const std::shared_ptr<T>& operator*() const noexcept { return *mAt; }
        const std::shared_ptr<T>* operator->() const noexcept { return mAt; }

        Iterator& operator++() {
            if (mWalk) {
                Advance();
            } else {
                ++mAt;
            }
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }

        // Equal when both are at the end, or at the same element of the same walk. Against end()
        // this is one comparison, as for the sentinel.
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept {
            return b.mAt == b.mEnd ? a.mAt == a.mEnd : a.mAt == b.mAt;
        }
        friend bool operator==(const Iterator& it, std::default_sentinel_t) noexcept {
            return it.mAt == it.mEnd;
        }

      private:
        friend class IEnumerableOf;

        // One enumerator's walk, shared by the copies of an iterator: the elements read from
        // position mFirst on (a deque, so that an element stays where it is while others are
        // appended), and the enumerator until it has no more.
        struct Walk {
            std::unique_ptr<IEnumeratorOf<T>> mEnumerator;
            std::deque<std::shared_ptr<T>> mRead;
            std::size_t mFirst = 0;
        };

        explicit Iterator(std::span<const std::shared_ptr<T>> span) noexcept
            : mAt(span.data()), mEnd(span.data() + span.size()) {}

        // Stands on the first element, or is the end (and disposes the enumerator) when there is
        // none.
        explicit Iterator(std::unique_ptr<IEnumeratorOf<T>> enumerator) {
            if (!enumerator || !enumerator->MoveNext()) return;
            // Not make_shared: its type tag would be a GNU unique symbol in a host's plugin,
            // which then could never be unloaded.
            mWalk = std::shared_ptr<Walk>(new Walk{std::move(enumerator), {}, 0});
            mWalk->mRead.push_back(mWalk->mEnumerator->Current());
            mAt = &mWalk->mRead.back();
            mEnd = nullptr;
        }

        void Advance() {
            Walk& walk = *mWalk;
            const std::size_t next = mPosition + 1;
            if (next - walk.mFirst < walk.mRead.size()) {  // read already by a copy ahead
                mAt = &walk.mRead[next - walk.mFirst];
                mPosition = next;
                return;
            }
            if (walk.mEnumerator && walk.mEnumerator->MoveNext()) {
                const bool alone = mWalk.use_count() == 1;  // nobody can go back to what was read
                if (alone && walk.mRead.size() == 1) {
                    walk.mRead.front() = walk.mEnumerator->Current();  // in the place of the last
                } else {
                    walk.mRead.push_back(walk.mEnumerator->Current());
                    if (alone) walk.mRead.erase(walk.mRead.begin(), walk.mRead.end() - 1);
                }
                if (alone) walk.mFirst = next;
                mAt = &walk.mRead.back();
                mPosition = next;
                return;
            }
            walk.mEnumerator.reset();  // disposes it
            mWalk.reset();
            mAt = mEnd = nullptr;
        }

        std::shared_ptr<Walk> mWalk;  // during an enumerator's walk
        // The element read next: in a span, or in mWalk's elements; equal to mEnd at the end.
        const std::shared_ptr<T>* mAt = nullptr;
        const std::shared_ptr<T>* mEnd = nullptr;
        std::size_t mPosition = 0;  // during an enumerator's walk: the element's position in it
    };

    // The iterator's end is an iterator too, so that the iterator-pair constructors of the
    // standard containers take a sequence.
    Iterator begin() {
        if (const auto span = Contiguous(); !span.empty()) return Iterator(span);
        return Iterator(GetEnumerator());
    }
    Iterator end() const noexcept { return {}; }
};

// Range-for over the shared pointer itself: the loop's range variable holds the pointer, and so
// the sequence, until the loop ends. An empty pointer (one moved from, say) walks nothing.
template <class T>
typename IEnumerableOf<T>::Iterator begin(const std::shared_ptr<IEnumerableOf<T>>& sequence) {
    if (!sequence) return {};
    return sequence->begin();
}
template <class T>
typename IEnumerableOf<T>::Iterator end(const std::shared_ptr<IEnumerableOf<T>>&) noexcept {
    return {};
}

}  // namespace Halvik::Dorrant::IP
