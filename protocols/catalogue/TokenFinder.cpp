#include "catalogue/TokenFinder.h"

#include <algorithm>

#include "catalogue/TokenManager.h"
#include "catalogue/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP {

TokenFinder::TokenFinder(TokenManager& manager)
    : mState(std::make_shared<internal::FinderState>()) {
    mState->protocols = manager.Protocols();
    mState->fields = manager.Definitions();
}

// Built once: the first caller builds under the lock while the others wait on it; afterwards
// the acquire load alone finds the index. A throw leaves it unbuilt for the next caller.
const internal::FinderIndex& TokenFinder::Index() const {
    if (const auto* built = mState->built.load(std::memory_order_acquire)) return *built;
    const std::lock_guard<std::mutex> lock(mState->building);
    if (!mState->index)
        mState->index = internal::BuildFinderIndex(mState->protocols, mState->fields);
    mState->built.store(mState->index.get(), std::memory_order_release);
    return *mState->index;
}

TokenFinder::Fields TokenFinder::FieldsAt(const internal::FinderIndex& index,
                                          std::int64_t protocol) noexcept {
    if (protocol < 0) return {};
    const auto& fields = index.protocolFields[static_cast<std::size_t>(protocol)];
    if (fields.count == 0) return {};
    const internal::FieldRun* first = index.runs.data() + fields.firstRun;
    return {index.fields.data(), first, first + fields.runCount - 1, fields.count};
}

TokenFinder::Fields TokenFinder::FieldsOf(
    std::optional<std::string_view> protocolDesignator) const {
    if (!protocolDesignator) return {};
    const auto& index = Index();
    return FieldsAt(index, index.FindProtocol(*protocolDesignator));
}

TokenFinder::Fields TokenFinder::FieldsOf(const TokenDefinition& protocol) const {
    if (!protocol.Designator()) return {};
    const auto& index = Index();
    const auto p = index.FindProtocol(*protocol.Designator());
    if (p < 0 || index.protocols[static_cast<std::size_t>(p)].get() != &protocol) return {};
    return FieldsAt(index, p);
}

TokenFinder::Completion TokenFinder::Complete(std::optional<std::string_view> prefix,
                                              std::size_t limit) const {
    Completion completion;
    if (!prefix) return completion;
    const auto& index = Index();
    const std::string_view wanted = *prefix;
    const auto first = std::lower_bound(index.sorted.begin(), index.sorted.end(), wanted,
                                        [&](std::uint32_t position, std::string_view text) {
                                            return index.DesignatorAt(position) < text;
                                        });
    const auto last = std::partition_point(first, index.sorted.end(), [&](std::uint32_t position) {
        return index.DesignatorAt(position).starts_with(wanted);
    });
    completion.total = static_cast<std::size_t>(last - first);
    const std::size_t count = std::min(limit, completion.total);
    completion.matches.reserve(count);
    for (auto at = first; at != first + static_cast<std::ptrdiff_t>(count); ++at)
        completion.matches.push_back(index.Shared(*at));
    return completion;
}

}  // namespace Halvik::Dorrant::IP
