// The walk that fills one of a manager's caches from the native model.
#include <memory>

#include "catalogue/TokenManager.h"
#include "catalogue/detail/CacheListing.h"
#include "internal/DefinitionIteratorGuard.h"
#include "internal/MakeShared.h"
#include "internal/NativeCall.h"

namespace Halvik::Dorrant::IP {

namespace {

// Walks iterator to its end, entering every definition that has a designator not met before.
void Fill(DesignatorMap& map, const TokenManager* manager, KOSM::IDefinitionIterator& iterator) {
    // The first Next that fails ends the walk: the model's end and a native error look alike.
    while (iterator.Next() == KOSM::kSuccess) {
        KOSM::ITokenDefinition* native = nullptr;
        if (iterator.GetCurrent(&native) != KOSM::kSuccess) continue;  // skip this one element
        auto definition = internal::MakeShared<TokenDefinition>(manager, native);
        if (definition->Designator()) map.Insert(std::move(definition));
    }
}

}  // namespace

// The cache is stored before the first native call: TokenDefinition constructors ask this manager
// for their scope while the protocol walk runs, and must find the cache being filled rather than
// start a second walk. It is published to lock-free readers only once complete.
// REQUIRES: the caller holds mFilling.
const DesignatorMap& TokenManager::Walk(std::shared_ptr<internal::CacheListing>& cache,
                                        std::atomic<const DesignatorMap*>& complete,
                                        KOSM::VTokenType type) const {
    cache = std::make_shared<internal::CacheListing>();
    const std::shared_ptr<internal::CacheListing> listing = cache;
    try {
        auto iterator = internal::DefinitionIteratorGuard::Create(mNetworkModel, type);
        if (iterator) Fill(listing->Map(), this, *iterator.Get());
    } catch (...) {
        // Out of memory: the iterator is back with the model. The cache is this walk's own (no
        // other walk replaces it under the lock): dropped, so that the next request walks again.
        cache.reset();
        throw;
    }
    // The field cache's filter takes in the protocols' keys too, when their cache is complete
    // (it is, unless this walk was asked for from within the protocol walk): a lookup that the
    // filter stops then needs no probe of the protocol cache.
    const DesignatorMap* protocols = type == KOSM::kProtocolFieldType
                                         ? mCompleteProtocols.load(std::memory_order_acquire)
                                         : nullptr;
    listing->Map().Complete(protocols);
    complete.store(&listing->Map(), std::memory_order_release);
    return listing->Map();
}

}  // namespace Halvik::Dorrant::IP
