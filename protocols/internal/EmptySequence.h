// A sequence with no elements, and its enumerator.
//
// SharedEmptySequence<T>() is one empty sequence for the whole process: it is made at compile
// time, never destroyed and stateless, so a pointer to it never dangles and any number of threads
// may walk it at once. The pointer owns nothing (use_count() is 0): the sequence needs no owner.
#pragma once

#include <memory>
#include <span>

#include "contracts/sequence/IEnumerableOf.h"

namespace Halvik::Dorrant::IP::internal {

template <class T>
class EmptyEnumerator final : public IEnumeratorOf<T> {
  public:
    std::shared_ptr<T> Current() override { return nullptr; }
    bool MoveNext() override { return false; }
    void Reset() override {}
    void Dispose() override {}
};

template <class T>
class EmptySequence final : public IEnumerableOf<T> {
  public:
    constexpr EmptySequence() noexcept = default;

    std::unique_ptr<IEnumeratorOf<T>> GetEnumerator() override {
        return std::make_unique<EmptyEnumerator<T>>();
    }
};

// Constant-initialised and never destroyed: sound also when read by a static destructor.
// A union, so that the sequence is never destroyed: its destructor must be user-provided and
// empty (a defaulted one would be deleted, the member's not being trivial), and the one object is
// not const because hosts hold it through pointers to the non-const interface.
template <class T>
union EmptySequenceForever {
    constexpr EmptySequenceForever() noexcept : sequence() {}
    ~EmptySequenceForever() {}  // NOLINT(modernize-use-equals-default): see above
    EmptySequence<T> sequence;
};
template <class T>
constinit EmptySequenceForever<T> kEmptySequence;  // NOLINT(*-avoid-non-const-global-variables)

template <class T>
std::shared_ptr<IEnumerableOf<T>> SharedEmptySequence() noexcept {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): the union's one member
    return std::shared_ptr<IEnumerableOf<T>>(std::shared_ptr<void>(), &kEmptySequence<T>.sequence);
}

}  // namespace Halvik::Dorrant::IP::internal
