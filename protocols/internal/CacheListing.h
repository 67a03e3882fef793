// One of a TokenManager's caches together with its listing: the designator map and the sequence
// that Definitions() or Protocols() hands out over it, in one object, so that every listing of a
// cache is a share of the same sequence and lives as long as its longest holder (the manager
// included). Enumerators share ownership of the listing as well.
//
// The listing is live while the map is being filled (an enumerator meets entries added after it
// was taken) and offers the map's entries as a contiguous span once the map is complete.
#pragma once

#include <memory>
#include <span>

#include "catalogue/DesignatorMap.h"
#include "catalogue/TokenDefinition.h"
#include "contracts/sequence/IEnumerableOf.h"
#include "internal/SharedListSequence.h"

namespace Halvik::Dorrant::IP::internal {

class CacheListing final : public IEnumerableOf<TokenDefinition>,
                           public std::enable_shared_from_this<CacheListing> {
  public:
    DesignatorMap& Map() noexcept { return mMap; }
    const DesignatorMap& Map() const noexcept { return mMap; }

    std::unique_ptr<IEnumeratorOf<TokenDefinition>> GetEnumerator() override {
        return std::make_unique<SharedListEnumerator<TokenDefinition, DesignatorMap>>(
            std::shared_ptr<const DesignatorMap>(shared_from_this(), &mMap));
    }
    std::span<const std::shared_ptr<TokenDefinition>> Contiguous() const noexcept override {
        return ListFrozen(mMap);
    }

  private:
    DesignatorMap mMap;
};

}  // namespace Halvik::Dorrant::IP::internal
