// TokenFinder::CompleteComponents over the index's tree of components: the node of the prefix's
// text before its last dot, found one component at a time, then the range of its children that
// start with the prefix. The count of a kind's components reads one byte a child; what each
// component listed holds below it comes from the designator orders.
#include <algorithm>

#include "finder/TokenFinder.h"
#include "finder/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP {

namespace {

// Stands for a component that isn't in the tree. It must never reach ChildrenStarting, which would
// use it as an index into childBegin.
constexpr std::uint32_t kNoNode = UINT32_MAX;

using Index = internal::FinderIndex;

// A half-open run of node numbers, empty when begin equals end.
struct Children {
    std::uint32_t begin;
    std::uint32_t end;
};

// The children of node whose text starts with prefix.
Children ChildrenStarting(const Index& index, const internal::CompletionIndex& tree,
                          std::uint32_t node, std::string_view prefix) {
    // A node's children are numbered consecutively, from its own childBegin entry up to the next
    // node's, so the last node needs an entry after it too.
    const auto* children = tree.childBegin.data();
    std::uint32_t low = children[node], high = children[node + 1];
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (index.NodeText(tree, mid) < prefix)
            low = mid + 1;
        else
            high = mid;
    }
    // In sorted order the texts that start with prefix follow one another from low on, so a second
    // search from there finds the first that doesn't.
    std::uint32_t stop = low, top = children[node + 1];
    while (stop < top) {
        const std::uint32_t mid = stop + (top - stop) / 2;
        if (index.NodeText(tree, mid).starts_with(prefix))
            stop = mid + 1;
        else
            top = mid;
    }
    return {low, stop};
}

// The range of order whose designators start with prefix.
std::pair<std::size_t, std::size_t> Range(const Index& index,
                                          const std::vector<std::uint32_t>& order,
                                          std::string_view prefix) {
    // The result is a pair of offsets into order, not the values stored there; Below relies on
    // this when it compares them with protocolRanks.
    const auto first = std::partition_point(order.begin(), order.end(), [&](std::uint32_t p) {
        return index.DesignatorAt(p) < prefix;
    });
    const auto last = std::partition_point(first, order.end(), [&](std::uint32_t p) {
        return index.DesignatorAt(p).starts_with(prefix);
    });
    return {static_cast<std::size_t>(first - order.begin()),
            static_cast<std::size_t>(last - order.begin())};
}

// Counts the designators of the kind strictly below text.
std::size_t Below(const Index& index, std::string_view text, TokenFinder::Kind kind) {
    std::string dotted;
    dotted.reserve(text.size() + 1);
    // The dot keeps out text itself and its longer neighbours: for "a.b" it counts "a.b.c" but
    // neither "a.b" nor "a.bc".
    dotted.append(text).push_back('.');
    if (kind == TokenFinder::Kind::Protocol) {
        const auto [first, last] = Range(index, index.protocolSorted, dotted);
        return last - first;
    }
    const auto [first, last] = Range(index, index.sorted, dotted);
    std::size_t below = last - first;
    if (kind == TokenFinder::Kind::Field) {
        const auto& ranks = index.protocolRanks;
        // Fields are what remains once the protocols ranked in [first, last) are taken out. With a
        // range of [10, 18) and ranks 3, 12, 17, 20, the bounds are 3 and 1, so two of the eight
        // go and six are left.
        below -= static_cast<std::size_t>(std::lower_bound(ranks.begin(), ranks.end(), last) -
                                          std::lower_bound(ranks.begin(), ranks.end(), first));
    }
    return below;
}

}  // namespace

TokenFinder::Components TokenFinder::CompleteComponents(std::optional<std::string_view> prefix,
                                                        std::size_t limit, Kind kind) const {
    Components out;
    // No prefix gives an empty result, unlike an empty prefix, which lists the children of node 0.
    if (!prefix) return out;
    const auto& index = Index();
    const internal::CompletionIndex& tree = index.Completion();
    if (tree.childBegin.empty()) return out;
    const std::string_view wanted = *prefix;
    std::uint32_t node = 0;
    // Node texts run from the start of the designator, so each step looks up a longer piece of the
    // prefix: "ab.cd.e" finds "ab", then "ab.cd", and leaves "ab.cd.e" for the range below.
    for (std::size_t dot = wanted.find('.'); dot != std::string_view::npos;
         dot = wanted.find('.', dot + 1)) {
        const std::string_view text = wanted.substr(0, dot);
        const Children exact = ChildrenStarting(index, tree, node, text);
        // An exact match sorts before its extensions, so only the first child can be one, and
        // equal length proves it.
        node = exact.begin < exact.end && tree.nodeLength[exact.begin] == text.size() ? exact.begin
                                                                                      : kNoNode;
        if (node == kNoNode) return out;
    }
    const Children range = ChildrenStarting(index, tree, node, wanted);
    // Zero means no filter: every child in the range counts.
    const std::uint8_t has = kind == Kind::Protocol ? Index::kHasProtocol
                             : kind == Kind::Field  ? Index::kHasField
                                                    : 0;
    const std::uint8_t is = kind == Kind::Protocol ? Index::kIsProtocol
                            : kind == Kind::Field  ? Index::kIsField
                                                   : Index::kIsEntry;
    for (std::uint32_t child = range.begin; child < range.end; ++child) {
        if (has != 0 && (tree.nodeFlags[child] & has) == 0) continue;
        ++out.total;
        // Goes on rather than stopping, so total covers the children past limit too; a limit of 0
        // yields the total alone.
        if (out.components.size() == limit) continue;
        const std::string_view text = index.NodeText(tree, child);
        Component component;
        component.text = std::string(text);
        component.designator = (tree.nodeFlags[child] & is) != 0;
        // Costs binary searches over the designators, so it is done only for components that are
        // listed.
        component.below = Below(index, text, kind);
        out.components.push_back(std::move(component));
    }
    return out;
}

}  // namespace Halvik::Dorrant::IP
