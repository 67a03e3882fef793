// Building a near-match trie: the texts are copied in order, then the nodes are laid out breadth
// first from a queue of ranges of texts. A range's node stands for the prefix its first and last
// texts share, which every text between them shares too, as they are in byte order.
#include <algorithm>

#include "finder/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP::internal {

namespace {

// The bytes a and b share, given that they share the first `known`.
std::uint32_t Shared(std::string_view a, std::string_view b, std::size_t known) noexcept {
    const auto end = std::min(a.size(), b.size());
    std::size_t i = known;
    while (i < end && a[i] == b[i]) ++i;
    return static_cast<std::uint32_t>(i);
}

// The jumps into tree at depth `depth`: every node at least that deep whose parent is shallower,
// found from the root down.
NearKeyTable JumpsAt(const NearTree& tree, std::size_t depth) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
    if (tree.nodes.size() < 2) return NearKeyTable();
    std::vector<std::uint32_t> pending{0};
    while (!pending.empty()) {
        const std::uint32_t node = pending.back();
        pending.pop_back();
        const NearNode& at = tree.nodes[node];
        if (at.depth >= depth) {
            const std::string_view text = std::string_view(tree.bytes).substr(at.offset, depth);
            ForEachNearKey(text, 1, [&](std::uint64_t key) { pairs.emplace_back(key, node); });
            continue;
        }
        for (std::uint32_t child = at.children; child < tree.nodes[node + 1].children; ++child)
            pending.push_back(child);
    }
    return NearKeyTable(std::move(pairs));
}

// The short designators' keys and copies.
void AddShort(NearIndex& index, const std::vector<std::string_view>& texts,
              const std::vector<std::uint32_t>& positions) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
    std::size_t keys = 0;
    for (const auto text : texts)
        if (text.size() <= NearIndex::kShortest)
            keys += 1 + text.size() + text.size() * (text.size() - (text.empty() ? 0 : 1)) / 2;
    pairs.reserve(keys);
    for (std::size_t rank = 0; rank < texts.size(); ++rank) {
        if (texts[rank].size() > NearIndex::kShortest) continue;
        const auto number = static_cast<std::uint32_t>(index.shortPositions.size());
        index.shortPositions.push_back(positions[rank]);
        index.shortStarts.push_back(static_cast<std::uint32_t>(index.shortBytes.size()));
        index.shortBytes.append(texts[rank]);
        ForEachNearKey(texts[rank], 2, [&](std::uint64_t key) { pairs.emplace_back(key, number); });
    }
    index.shortStarts.push_back(static_cast<std::uint32_t>(index.shortBytes.size()));
    index.shortKeys = NearKeyTable(std::move(pairs));
}

}  // namespace

void BuildNearTree(NearTree& tree, const std::vector<std::string_view>& texts,
                   const std::vector<std::uint32_t>& positions) {
    std::size_t total = 0;
    for (const auto text : texts) total += text.size();
    tree.bytes.reserve(total);
    std::vector<std::uint32_t> start;
    start.reserve(texts.size() + 1);
    for (const auto text : texts) {
        start.push_back(static_cast<std::uint32_t>(tree.bytes.size()));
        tree.bytes.append(text);
        tree.longest = std::max(tree.longest, text.size());
    }
    start.push_back(static_cast<std::uint32_t>(tree.bytes.size()));
    const auto text = [&](std::uint32_t k) {
        return std::string_view(tree.bytes).substr(start[k], start[k + 1] - start[k]);
    };
    if (texts.empty()) return;

    struct Range {
        std::uint32_t begin, end;
        std::uint32_t known;  // bytes its texts are known to share (its parent's depth and one)
    };
    // The queue: node n is ranges[n], its children are pushed in order as it is taken.
    std::vector<Range> ranges{{0, static_cast<std::uint32_t>(texts.size()), 0}};
    tree.nodeByte.push_back(0);
    for (std::size_t node = 0; node < ranges.size(); ++node) {
        const Range range = ranges[node];
        const std::string_view first = text(range.begin);
        const std::uint32_t depth = Shared(first, text(range.end - 1), range.known);
        tree.nodes.push_back({start[range.begin], depth,
                              first.size() == depth ? positions[range.begin] + 1 : 0,
                              static_cast<std::uint32_t>(ranges.size())});
        // The children: runs of texts with the same byte at depth (the first text ends there if
        // it is this node's).
        for (std::uint32_t run = range.begin + (first.size() == depth ? 1 : 0); run < range.end;) {
            const char byte = text(run)[depth];
            std::uint32_t runEnd = run + 1;
            while (runEnd < range.end && text(runEnd)[depth] == byte) ++runEnd;
            ranges.push_back({run, runEnd, depth + 1});
            tree.nodeByte.push_back(static_cast<std::uint8_t>(byte));
            run = runEnd;
        }
    }
    tree.nodes.push_back({0, 0, 0, static_cast<std::uint32_t>(ranges.size())});
}

const NearIndex& FinderIndex::Near() const {
    return near.Get([this] {
        auto made = std::make_unique<NearIndex>();
        // The designators by rank, read in the model's order (the order they lie in memory).
        std::vector<std::uint32_t> rankOf(protocols.size() + fields.size(), UINT32_MAX);
        for (std::uint32_t rank = 0; rank < sorted.size(); ++rank) rankOf[sorted[rank]] = rank;
        std::vector<std::string_view> texts(sorted.size());
        for (std::uint32_t position = 0; position < rankOf.size(); ++position)
            if (rankOf[position] != UINT32_MAX) texts[rankOf[position]] = DesignatorAt(position);
        std::vector<std::uint32_t>().swap(rankOf);
        BuildNearTree(made->forward, texts, sorted);
        // The same read backwards, from the forward trie's copy, in byte order of the reversed
        // texts: by their first eight bytes, then whole where those are equal.
        const std::string_view all = made->forward.bytes;
        std::string backward(all.rbegin(), all.rend());
        std::vector<std::string_view> reversed(texts.size());
        struct Keyed {
            std::uint64_t key;
            std::uint32_t rank;
        };
        std::vector<Keyed> order(texts.size());
        for (std::size_t rank = 0, end = backward.size(); rank < texts.size(); ++rank) {
            end -= texts[rank].size();
            reversed[rank] = std::string_view(backward).substr(end, texts[rank].size());
            std::uint64_t key = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                key <<= 8;
                if (i < reversed[rank].size()) key |= static_cast<unsigned char>(reversed[rank][i]);
            }
            order[rank] = {key, static_cast<std::uint32_t>(rank)};
        }
        std::sort(order.begin(), order.end(), [&](const Keyed& a, const Keyed& b) {
            if (a.key != b.key) return a.key < b.key;
            return reversed[a.rank] < reversed[b.rank];
        });
        std::vector<std::string_view> inOrder(texts.size());
        std::vector<std::uint32_t> positions(texts.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            inOrder[k] = reversed[order[k].rank];
            positions[k] = sorted[order[k].rank];
        }
        BuildNearTree(made->backward, inOrder, positions);
        made->jumps = JumpsAt(made->backward, NearIndex::kJumpDepth);
        AddShort(*made, texts, sorted);
        return made;
    });
}

}  // namespace Halvik::Dorrant::IP::internal
