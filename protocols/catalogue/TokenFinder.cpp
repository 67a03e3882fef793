/*
 * Answers lookups by designator, by prefix and by protocol over the two listings taken from a
 * manager. The constructor only stores those listings in a shared state; the queries go through
 * Index(), which builds the index from them on first use. Queries work on positions in the index
 * and fetch shared definitions just for the results. An absent text returns before Index() is
 * called, so it never triggers the build.
 */
#include "catalogue/TokenFinder.h"

#include <algorithm>

#include "catalogue/TokenManager.h"
#include "catalogue/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP {

namespace {

// Shifts A to Z onto a to z, so 'Q' (81) becomes 81 - 65 + 97 = 113, 'q'. Other bytes, non-ASCII
// ones included, pass unchanged, and a folded text keeps its length.
char FoldByte(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string FoldedText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = FoldByte(c);
    return out;
}

}  // namespace

TokenFinder::TokenFinder(TokenManager& manager)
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
    // A caller that waited for the lock finds the index present and skips the build.
    if (!mState->index)
        mState->index = internal::BuildFinderIndex(mState->protocols, mState->fields);
    // The release store comes after the index is complete and pairs with the acquire load above,
    // so a reader that sees the pointer without the lock also sees the finished contents.
    mState->built.store(mState->index.get(), std::memory_order_release);
    return *mState->index;
}

void TokenFinder::BuildIndex() const {
    static_cast<void>(Index());
}

// Takes no lock, so it reports false while another thread is still building. A moved-from finder
// reports true, as its queries have nothing left to build.
bool TokenFinder::IndexBuilt() const noexcept {
    return !mState || mState->built.load(std::memory_order_acquire) != nullptr;
}

TokenFinder::Fields TokenFinder::FieldsAt(const internal::FinderIndex& index,
                                          std::int64_t protocol) noexcept {
    // A negative number is the index's answer for a designator that is no protocol.
    if (protocol < 0) return {};
    const auto& fields = index.protocolFields[static_cast<std::size_t>(protocol)];
    if (fields.count == 0) return {};
    const internal::FieldRun* first = index.runs.data() + fields.firstRun;
    // The last run is passed inclusively, as the iterator stops changing runs once it stands on
    // it: with firstRun 4 and runCount 3 the view spans runs 4 to 6. The zero count check above
    // keeps a protocol without fields away from this subtraction.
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

TokenFinder::Completion TokenFinder::Complete(std::optional<std::string_view> prefix,
                                              std::size_t limit, Kind kind, Case letterCase) const {
    Completion completion;
    if (!prefix) return completion;
    const auto& index = Index();
    const std::vector<std::uint32_t> entries = index.EntriesOf(kind);
    std::vector<std::uint32_t> matches;
    if (letterCase == Case::Exact) {
        for (const std::uint32_t position : entries)
            if (index.DesignatorAt(position).starts_with(*prefix)) matches.push_back(position);
    } else {
        const std::string wanted = FoldedText(*prefix);
        for (const std::uint32_t position : entries)
            if (FoldedText(index.DesignatorAt(position)).starts_with(wanted))
                matches.push_back(position);
        // Folding can change the order, so the matches are sorted again: by bytes "TCP.port"
        // stands before "arp", folded it follows it. Designators that fold alike, such as "TCP"
        // and "tcp", are ordered by their exact bytes, which keeps the result deterministic.
        std::sort(matches.begin(), matches.end(), [&](std::uint32_t a, std::uint32_t b) {
            const std::string fa = FoldedText(index.DesignatorAt(a));
            const std::string fb = FoldedText(index.DesignatorAt(b));
            return fa != fb ? fa < fb : index.DesignatorAt(a) < index.DesignatorAt(b);
        });
    }
    // The total is taken before the limit applies: 37 matches with a limit of 20 give total 37 and
    // 20 definitions, and a limit of 0 gives the count alone.
    completion.total = matches.size();
    const std::size_t count = std::min(limit, matches.size());
    completion.matches.reserve(count);
    for (std::size_t i = 0; i < count; ++i) completion.matches.push_back(index.Shared(matches[i]));
    return completion;
}

std::shared_ptr<TokenDefinition> TokenFinder::Find(std::optional<std::string_view> designator,
                                                   Kind kind) const {
    if (!designator) return nullptr;
    const auto& index = Index();
    // Protocols have a lookup of their own, because a designator shared by a protocol and a field
    // is listed once, as the field, and the ranked lookup below would give that field.
    if (kind == Kind::Protocol) {
        const auto p = index.FindProtocol(*designator);
        return p < 0 ? nullptr : index.protocols[static_cast<std::size_t>(p)];
    }
    const auto rank = index.FindRank(*designator);
    if (rank < 0) return nullptr;
    // A rank is a place in designator order; sorted turns it into the entry's position, which the
    // other index calls expect.
    const std::uint32_t position = index.sorted[static_cast<std::size_t>(rank)];
    if (kind == Kind::Field && index.IsProtocol(position)) return nullptr;
    return index.Shared(position);
}

}  // namespace Halvik::Dorrant::IP
