// A sequence over a shared list of shared T, seen live: an element appended after an enumerator
// was taken is still met by it. The sequence and its enumerators share ownership of the list,
// so they stay valid after whatever made the list is gone.
//
// List is a std::vector<std::shared_ptr<T>> or a DesignatorMap; ListSize, ListAt and
// ListFrozen below adapt each. A frozen list never changes again, so range-for walks it in place.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "catalogue/DesignatorMap.h"
#include "contracts/sequence/IEnumerableOf.h"

namespace Halvik::Dorrant::IP::internal {

template <class T>
std::size_t ListSize(const std::vector<std::shared_ptr<T>>& list) noexcept {
    return list.size();
}
template <class T>
const std::shared_ptr<T>& ListAt(const std::vector<std::shared_ptr<T>>& list, std::size_t at) {
    return list[at];
}
template <class T>
std::span<const std::shared_ptr<T>> ListFrozen(const std::vector<std::shared_ptr<T>>&) noexcept {
    return {};  // a value list may grow at any time
}

inline std::size_t ListSize(const DesignatorMap& map) noexcept {
    return map.Size();
}
inline const std::shared_ptr<TokenDefinition>& ListAt(const DesignatorMap& map, std::size_t at) {
    return map.Entries()[at];
}
inline std::span<const std::shared_ptr<TokenDefinition>> ListFrozen(
    const DesignatorMap& map) noexcept {
    if (!map.IsComplete()) return {};
    return map.Entries();
}

template <class T, class List>
class SharedListEnumerator final : public IEnumeratorOf<T> {
  public:
    explicit SharedListEnumerator(std::shared_ptr<const List> list) noexcept
        : mList(std::move(list)) {}

    std::shared_ptr<T> Current() override {
        if (!mList || mAt == 0 || mEnded) return nullptr;
        return ListAt(*mList, mAt - 1);
    }
    bool MoveNext() override {
        if (!mList) return false;
        mEnded = mAt >= ListSize(*mList);
        if (!mEnded) ++mAt;
        return !mEnded;
    }
    void Reset() override {
        mAt = 0;
        mEnded = false;
    }
    void Dispose() override { mList.reset(); }

  private:
    std::shared_ptr<const List> mList;
    std::size_t mAt = 0;  // elements moved past; the current one is mAt - 1
    bool mEnded = false;
};

template <class T, class List>
class SharedListSequence final : public IEnumerableOf<T> {
  public:
    explicit SharedListSequence(std::shared_ptr<const List> list) noexcept
        : mList(std::move(list)) {}

    std::unique_ptr<IEnumeratorOf<T>> GetEnumerator() override {
        return std::make_unique<SharedListEnumerator<T, List>>(mList);
    }
    std::span<const std::shared_ptr<T>> Contiguous() const noexcept override {
        return ListFrozen(*mList);
    }

  private:
    std::shared_ptr<const List> mList;
};

}  // namespace Halvik::Dorrant::IP::internal
