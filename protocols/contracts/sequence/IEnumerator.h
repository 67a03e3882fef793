// The host's sequence protocol, untyped form: an enumerator over plain object references.
//
// An enumerator walks its sequence once, forward: MoveNext, then Current after each true. It is
// used from one thread at a time. Dispose ends the walk and gives back whatever the enumerator
// holds; destroying an enumerator disposes it. After Dispose, MoveNext is false.
#pragma once

#include <memory>

namespace Halvik::Dorrant::IP {

class IEnumerator {
  public:
    IEnumerator(const IEnumerator&) = delete;
    IEnumerator& operator=(const IEnumerator&) = delete;
    virtual ~IEnumerator() = default;

    // The current element as an untyped reference sharing ownership of the same object as the
    // typed form's Current, or empty.
    virtual std::shared_ptr<void> Current2() = 0;

    // Moves to the next element: true when there is one.
    virtual bool MoveNext() = 0;

    // Asks the enumerator to start again; an enumerator may decline silently.
    virtual void Reset() = 0;

    // Ends the walk and gives back what the enumerator holds. Safe to call more than once.
    virtual void Dispose() = 0;

  protected:
    IEnumerator() = default;
};

}  // namespace Halvik::Dorrant::IP
