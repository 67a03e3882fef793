// The host's sequence protocol, typed form, and range-for over it.
//
//   const auto protocols = manager.Protocols();
//   for (const auto& definition : *protocols) { ... }
//
// Keep the sequence in a variable for the loop. Before C++23 a temporary in the range expression
// dies before the loop starts:
//
//   for (const auto& definition : *manager.Protocols()) { ... }   // BAD: the sequence is gone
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
    virtual std::span<const std::shared_ptr<T>> Contiguous() const noexcept { return {}; }

    // Input iterator of range-for. Move-only: it owns the enumerator of its walk.
    class Iterator {
    public:
        using iterator_concept = std::input_iterator_tag;
        using value_type = std::shared_ptr<T>;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;

        const std::shared_ptr<T>& operator*() const noexcept { return mSpanAt ? *mSpanAt : mCurrent; }
        const std::shared_ptr<T>* operator->() const noexcept { return &**this; }

        Iterator& operator++() {
            if (mSpanAt) {
                ++mSpanAt;
            } else {
                Advance();
            }
            return *this;
        }
        void operator++(int) { ++*this; }

        friend bool operator==(const Iterator& it, std::default_sentinel_t) noexcept {
            return it.mSpanAt ? it.mSpanAt == it.mSpanEnd : !it.mEnumerator;
        }

    private:
        friend class IEnumerableOf;

        explicit Iterator(std::span<const std::shared_ptr<T>> span) noexcept
            : mSpanAt(span.data()), mSpanEnd(span.data() + span.size()) {}

        explicit Iterator(std::unique_ptr<IEnumeratorOf<T>> enumerator)
            : mEnumerator(std::move(enumerator)) {
            Advance();
        }

        void Advance() {
            if (mEnumerator && mEnumerator->MoveNext()) {
                mCurrent = mEnumerator->Current();
            } else {
                mEnumerator.reset();
                mCurrent.reset();
            }
        }

        const std::shared_ptr<T>* mSpanAt = nullptr;
        const std::shared_ptr<T>* mSpanEnd = nullptr;
        std::unique_ptr<IEnumeratorOf<T>> mEnumerator;
        std::shared_ptr<T> mCurrent;
    };

    Iterator begin() {
        if (const auto span = Contiguous(); !span.empty()) return Iterator(span);
        return Iterator(GetEnumerator());
    }
    std::default_sentinel_t end() const noexcept { return {}; }
};

}  // namespace Halvik::Dorrant::IP
