// The host's sequence protocol, untyped form: something that hands out enumerators.
#pragma once

#include <memory>

#include "contracts/sequence/IEnumerator.h"

namespace Halvik::Dorrant::IP {

class IEnumerable {
  public:
    IEnumerable(const IEnumerable&) = delete;
    IEnumerable& operator=(const IEnumerable&) = delete;
    virtual ~IEnumerable() = default;

    // A new enumerator standing before the first element; each call starts an independent walk.
    virtual std::unique_ptr<IEnumerator> GetEnumerator2() = 0;

  protected:
    IEnumerable() = default;
};

}  // namespace Halvik::Dorrant::IP
