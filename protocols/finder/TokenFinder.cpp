#include "finder/TokenFinder.h"

#include <algorithm>

#include "catalogue/TokenManager.h"
#include "finder/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP {

namespace {

char FoldByte(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string FoldedText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = FoldByte(c);
    return out;
}

}  // namespace

TokenFinder::TokenFinder(const TokenManager& manager)
    : mState(std::make_shared<internal::FinderState>()) {
    mState->protocols = manager.Protocols();
    mState->fields = manager.Definitions();
}

// Built once: the first caller builds under the lock while the others wait on it; afterwards
// the acquire load alone finds the index. A throw leaves it unbuilt for the next caller. A
// moved-from finder has no state and answers from the empty index.
const internal::FinderIndex& TokenFinder::Index() const {
    if (!mState) return internal::EmptyFinderIndex();
    if (const auto* built = mState->built.load(std::memory_order_acquire)) return *built;
    const std::lock_guard<std::mutex> lock(mState->building);
    if (!mState->index)
        mState->index = internal::BuildFinderIndex(mState->protocols, mState->fields);
    mState->built.store(mState->index.get(), std::memory_order_release);
    return *mState->index;
}

void TokenFinder::BuildIndex() const {
    const auto& index = Index();
    static_cast<void>(index.Completion());
    static_cast<void>(index.Search());
    static_cast<void>(index.Near());
}

bool TokenFinder::IndexBuilt() const noexcept {
    if (!mState) return true;
    const auto* built = mState->built.load(std::memory_order_acquire);
    return built != nullptr && built->CompletionBuilt() && built->SearchBuilt() &&
           built->NearBuilt();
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

// Not one of this finder's own protocols (a copy, another manager's): by its designator.
TokenFinder::Fields TokenFinder::FieldsOf(const TokenDefinition& protocol) const {
    if (!protocol.Designator()) return {};
    const auto& index = Index();
    return FieldsAt(index, index.FindProtocol(*protocol.Designator()));
}

TokenFinder::Completion TokenFinder::Complete(std::optional<std::string_view> prefix,
                                              std::size_t limit) const {
    return Complete(prefix, limit, Kind::Any, Case::Exact);
}

// The entries of kind that start with prefix lie in one range of the order that the kind and the
// case choose; Kind::Field passes over the protocol entries in it, whose ranks are kept apart.
TokenFinder::Completion TokenFinder::Complete(std::optional<std::string_view> prefix,
                                              std::size_t limit, Kind kind, Case letterCase) const {
    Completion completion;
    if (!prefix) return completion;
    const auto& index = Index();
    const bool fold = letterCase == Case::Folded;
    // The folded orders are built by the first completion that folds.
    const internal::CompletionIndex* folds = fold ? &index.Completion() : nullptr;
    const std::vector<std::uint32_t>& order =
        kind == Kind::Protocol ? (fold ? folds->protocolFolded : index.protocolSorted)
                               : (fold ? folds->folded : index.sorted);
    std::string foldedPrefix;
    if (fold) foldedPrefix = FoldedText(*prefix);
    const std::string_view wanted = fold ? std::string_view(foldedPrefix) : *prefix;
    // The designator's first bytes against wanted: <0, 0 (it starts with wanted), >0.
    const auto compare = [&](std::uint32_t position) {
        const std::string_view designator = index.DesignatorAt(position);
        const std::size_t common = std::min(designator.size(), wanted.size());
        for (std::size_t i = 0; i < common; ++i) {
            const auto x =
                static_cast<unsigned char>(fold ? FoldByte(designator[i]) : designator[i]);
            const auto y = static_cast<unsigned char>(wanted[i]);
            if (x != y) return x < y ? -1 : 1;
        }
        return designator.size() < wanted.size() ? -1 : 0;
    };
    const auto first = std::partition_point(order.begin(), order.end(),
                                            [&](std::uint32_t p) { return compare(p) < 0; });
    const auto last =
        std::partition_point(first, order.end(), [&](std::uint32_t p) { return compare(p) == 0; });
    const auto begin = static_cast<std::uint32_t>(first - order.begin());
    const auto end = static_cast<std::uint32_t>(last - order.begin());
    completion.total = end - begin;
    auto skip = std::vector<std::uint32_t>::const_iterator();
    auto skipEnd = skip;
    if (kind == Kind::Field) {
        const auto& ranks = fold ? folds->protocolFoldedRanks : index.protocolRanks;
        skip = std::lower_bound(ranks.begin(), ranks.end(), begin);
        skipEnd = std::lower_bound(skip, ranks.end(), end);
        completion.total -= static_cast<std::size_t>(skipEnd - skip);
    }
    const std::size_t count = std::min(limit, completion.total);
    completion.matches.reserve(count);
    for (std::uint32_t rank = begin; completion.matches.size() < count; ++rank) {
        if (skip != skipEnd && *skip == rank) {
            ++skip;
            continue;
        }
        completion.matches.push_back(index.Shared(order[rank]));
    }
    return completion;
}

std::shared_ptr<TokenDefinition> TokenFinder::Find(std::optional<std::string_view> designator,
                                                   Kind kind) const {
    if (!designator) return nullptr;
    const auto& index = Index();
    if (kind == Kind::Protocol) {
        const auto p = index.FindProtocol(*designator);
        return p < 0 ? nullptr : index.protocols[static_cast<std::size_t>(p)];
    }
    const auto rank = index.FindRank(*designator);
    if (rank < 0) return nullptr;
    const std::uint32_t position = index.sorted[static_cast<std::size_t>(rank)];
    if (kind == Kind::Field && index.IsProtocol(position)) return nullptr;
    return index.Shared(position);
}

}  // namespace Halvik::Dorrant::IP
