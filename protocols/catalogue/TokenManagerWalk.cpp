// The walk that fills one of a manager's caches from the native model.
#include <cstdint>
#include <memory>
#include <utility>

#include "catalogue/TokenManager.h"
#include "catalogue/detail/CacheListing.h"
#include "catalogue/detail/DefinitionReading.h"
#include "catalogue/detail/DesignatorProbe.h"
#include "internal/DefinitionIteratorGuard.h"
#include "internal/DesignatorHash.h"
#include "internal/MakeShared.h"
#include "internal/NativeCall.h"

namespace Halvik::Dorrant::IP {

// The cache is stored before the first native call: the definitions being read ask this manager
// for their scope while the protocol walk runs, and must find the cache being filled rather than
// start a second walk. It is published to lock-free readers only once complete.
// REQUIRES: the caller holds mFilling.
const DesignatorMap& TokenManager::Walk(std::shared_ptr<internal::CacheListing>& cache,
                                        std::atomic<const DesignatorMap*>& complete,
                                        KOSM::VTokenType type) const {
    cache = std::make_shared<internal::CacheListing>();
    const std::shared_ptr<internal::CacheListing> listing = cache;
    try {
        auto guard = internal::DefinitionIteratorGuard::Create(mNetworkModel, type);
        if (guard) {
            DesignatorMap& map = listing->Map();
            KOSM::IDefinitionIterator& iterator = *guard.Get();
            internal::ScopeMemo memo;
            // The first Next that fails ends the walk: the model's end and a native error look
            // alike. A definition whose designator was met before is read and dropped: only a
            // new one is built.
            while (iterator.Next() == KOSM::kSuccess) {
                KOSM::ITokenDefinition* native = nullptr;
                // An element whose GetCurrent fails is skipped, and the walk goes on.
                if (iterator.GetCurrent(&native) != KOSM::kSuccess) continue;
                internal::DefinitionReading reading(this, native, &memo);
                if (!reading.mDesignator) continue;
                const std::uint64_t hash = internal::HashDesignator(*reading.mDesignator);
                if (internal::DesignatorProbe::Find(map, *reading.mDesignator, hash)) continue;
                map.Enter(internal::MakeShared<TokenDefinition>(std::move(reading)), hash);
            }
        }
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
