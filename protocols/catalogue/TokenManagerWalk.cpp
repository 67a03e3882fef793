// The walk that fills one of a manager's caches from the native model.
#include <memory>

#include "catalogue/TokenManager.h"
#include "internal/DefinitionIteratorGuard.h"
#include "internal/MakeShared.h"
#include "internal/NativeCall.h"

namespace Halvik::Dorrant::IP {

namespace {

// Walks iterator to its end, entering every definition that has a designator not met before.
void Fill(DesignatorMap& map, TokenManager* manager, KOSM::IDefinitionIterator& iterator) {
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
// start a second walk.
std::shared_ptr<DesignatorMap> TokenManager::Walk(std::shared_ptr<DesignatorMap>& cache,
                                                  KOSM::VTokenType type) {
    cache = std::make_shared<DesignatorMap>();
    std::shared_ptr<DesignatorMap> map = cache;  // outlives a derived class's reset
    try {
        auto iterator = internal::DefinitionIteratorGuard::Create(mNetworkModel, type);
        if (iterator) Fill(*map, this, *iterator.Get());
    } catch (...) {
        // Out of memory: the iterator is back with the model; the next request walks again.
        if (cache == map) cache.reset();
        throw;
    }
    map->Complete();
    return map;
}

}  // namespace Halvik::Dorrant::IP
