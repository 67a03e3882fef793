// TokenDefinitionEnumerator: one lazy walk over the native definitions of one token type.
//
// The enumerator owns one native iterator, created by its constructor and handed back to the
// model exactly once, by Dispose or by destruction, whichever comes first. It is not copyable; a
// moved-from enumerator is empty. Nothing is cached or read ahead: MoveNext calls the iterator's
// Next, and every read of Current calls GetCurrent and builds a new TokenDefinition without a
// manager (so with its own, unqualified designator and no Scope). Definitions handed out are
// independent of the enumerator and stay valid after Dispose.
//
// Lifetime: the model must outlive the enumerator. Threading: one thread at a time, like its
// native iterator. Failures: a model that is null or fails to create an iterator gives an empty
// walk; a failing GetCurrent gives an empty Current. Nothing is thrown of its own (Current may
// throw std::bad_alloc when memory runs out).
#pragma once

#include <memory>

#include "ProtocolsExport.h"
#include "catalogue/TokenDefinition.h"
#include "contracts/kosm/IDefinitionIterator.h"
#include "contracts/kosm/INetworkModel.h"
#include "contracts/kosm/Types.h"
#include "contracts/sequence/IEnumeratorOf.h"

namespace Halvik::Dorrant::IP {

class HDIP_PROTOCOLS_EXPORT TokenDefinitionEnumerator : public IEnumeratorOf<TokenDefinition> {
  public:
    // Asks networkModel (which may be null) for an iterator over type, passed on unchanged.
    TokenDefinitionEnumerator(KOSM::INetworkModel* networkModel, KOSM::VTokenType type);

    TokenDefinitionEnumerator(TokenDefinitionEnumerator&& other) noexcept;
    TokenDefinitionEnumerator& operator=(TokenDefinitionEnumerator&& other) noexcept;

    // Disposes the enumerator.
    ~TokenDefinitionEnumerator() override;

    // A new definition built from the element the native iterator stands on, or empty when
    // there is no iterator or GetCurrent fails. Asks GetCurrent on every read, also before the
    // first MoveNext and after the end.
    std::shared_ptr<TokenDefinition> Current() override;

    // Calls the iterator's Next: true when it succeeded. False without an iterator.
    bool MoveNext() override;

    // Does nothing: a native walk cannot start again. The next MoveNext goes on from here.
    void Reset() override;

    // Hands the iterator back to the model, once; later calls do nothing.
    void Dispose() override;

  private:
    KOSM::INetworkModel* mNetworkModel;
    KOSM::IDefinitionIterator* mIterator = nullptr;
};

}  // namespace Halvik::Dorrant::IP
