// A sequence with no elements, and its enumerator. Neither holds any state, so an enumerator
// needs nothing of the sequence that made it and may outlive it.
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
    std::unique_ptr<IEnumeratorOf<T>> GetEnumerator() override {
        return std::make_unique<EmptyEnumerator<T>>();
    }
};

}  // namespace Halvik::Dorrant::IP::internal
