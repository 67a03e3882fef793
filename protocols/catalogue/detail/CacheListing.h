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
#include <utility>

#include "catalogue/DesignatorMap.h"
#include "catalogue/TokenDefinition.h"
#include "catalogue/detail/SharedListSequence.h"
#include "contracts/sequence/IEnumerableOf.h"

namespace Halvik::Dorrant::IP::internal {

// An enumerator over a complete map: two pointers into its entries, which never change again.
class FrozenListEnumerator final : public IEnumeratorOf<TokenDefinition> {
  public:
    using Entry = std::shared_ptr<TokenDefinition>;

    FrozenListEnumerator(std::shared_ptr<const void> owner, std::span<const Entry> entries) noexcept
        : mOwner(std::move(owner)),
          mBegin(entries.data()),
          mNext(entries.data()),
          mEnd(entries.data() + entries.size()) {}

    std::shared_ptr<TokenDefinition> Current() override { return mCurrent ? *mCurrent : nullptr; }
    bool MoveNext() override {
        mCurrent = mNext != mEnd ? mNext++ : nullptr;
        return mCurrent != nullptr;
    }
    void Reset() override {
        mNext = mBegin;
        mCurrent = nullptr;
    }
    void Dispose() override {
        mOwner.reset();
        mBegin = mNext = mEnd = mCurrent = nullptr;
    }

  private:
    std::shared_ptr<const void> mOwner;  // keeps the entries alive
    const Entry* mBegin;
    const Entry* mNext;
    const Entry* mEnd;
    const Entry* mCurrent = nullptr;
};

class CacheListing final : public IEnumerableOf<TokenDefinition>,
                           public std::enable_shared_from_this<CacheListing> {
  public:
    DesignatorMap& Map() noexcept { return mMap; }
    const DesignatorMap& Map() const noexcept { return mMap; }

    // Over a complete map, an enumerator of two pointers; while it is filled, one that sees
    // entries added after it was taken.
    std::unique_ptr<IEnumeratorOf<TokenDefinition>> GetEnumerator() override {
        if (mMap.IsComplete()) {
            return std::make_unique<FrozenListEnumerator>(shared_from_this(), mMap.Entries());
        }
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
