// The host's sequence protocol, typed form: an enumerator whose elements are shared T objects.
//
// Current and the untyped Current2 behave alike: Current2 shares ownership of the object that
// Current returns.
#pragma once

#include <memory>

#include "contracts/sequence/IEnumerator.h"

namespace Halvik::Dorrant::IP {

template <class T>
class IEnumeratorOf : public IEnumerator {
  public:
    // The current element, or empty.
    virtual std::shared_ptr<T> Current() = 0;

    std::shared_ptr<void> Current2() override { return Current(); }
};

}  // namespace Halvik::Dorrant::IP
