// TokenFinder::NearMatches: a walk down a trie of the designators that fills one row of the
// distance table a byte, shared by every designator below, and leaves a subtree as soon as its row
// is out of reach.
//
// With two edits at most, one half of the text is matched with one edit at most: either the first
// half against a designator's beginning, or the second half against its end. So the text is
// looked up twice, in the trie of the designators and in the trie of the designators read
// backwards (the text read backwards too), and each walk holds its half to one edit until the row
// has reached its end. That keeps the top of each walk, where every short prefix is within two
// edits of any text, down to the prefixes within one edit. A designator both walks find is kept
// once. A short text is looked up in the one trie with two edits from the start.
#include <algorithm>
#include <string>

#include "finder/TokenFinder.h"
#include "finder/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP {

namespace {

constexpr unsigned kReach = TokenFinder::kNearDistance;
constexpr std::uint8_t kOut = kReach + 1;  // any distance beyond reach
// Texts shorter than this are looked up in the one trie, without halves.
constexpr std::size_t kHalvesFrom = 4;

struct Found {
    unsigned distance;
    std::uint32_t position;
};

// What a row tells the walk: its least cell, its least cell up to the half's end, and the lesser
// of its cells at the half's end and one before (a transposition can step over the end).
struct RowSummary {
    unsigned least;
    unsigned leastInHalf;
    unsigned atHalf;
};

// The optimal-string-alignment table of designator prefixes (rows, by depth) against the text
// (columns), capped at kOut. Row d holds cells only within kReach of the diagonal; the cells
// outside stay kOut for good.
class Table {
  public:
    Table(std::string_view text, std::size_t half)
        : mText(text),
          mHalf(half),
          mWidth(text.size() + 1),
          mCells((text.size() + kReach + 2) * mWidth, kOut) {
        for (std::size_t d = 0; d <= kReach; ++d) Cell(d, 0) = static_cast<std::uint8_t>(d);
        for (std::size_t j = 0; j <= kReach && j < mWidth; ++j)
            Cell(0, j) = static_cast<std::uint8_t>(j);
    }

    // The deepest row there is: a deeper one would be out of reach.
    std::size_t Deepest() const noexcept { return mText.size() + kReach + 1; }

    RowSummary Summary(std::size_t d) const noexcept {
        RowSummary summary{kOut, kOut, Cell(d, mHalf)};
        if (mHalf > 0) summary.atHalf = std::min<unsigned>(summary.atHalf, Cell(d, mHalf - 1));
        const std::size_t low = d > kReach ? d - kReach : 0;
        const std::size_t high = std::min(mText.size(), d + kReach);
        for (std::size_t j = low; j <= high; ++j) {
            summary.least = std::min<unsigned>(summary.least, Cell(d, j));
            if (j <= mHalf) summary.leastInHalf = summary.least;
        }
        return summary;
    }

    // Fills row d (1 <= d <= Deepest()) for a designator whose byte d - 1 is c and byte d - 2 is
    // before (unused for row 1).
    RowSummary Row(std::size_t d, char c, char before) noexcept {
        const std::size_t m = mText.size();
        const std::size_t low = d > kReach ? d - kReach : 1;
        const std::size_t high = std::min(m, d + kReach);
        for (std::size_t j = low; j <= high; ++j) {
            unsigned value = std::min<unsigned>(Cell(d - 1, j), Cell(d, j - 1)) + 1;
            value = std::min<unsigned>(value, Cell(d - 1, j - 1) + (c != mText[j - 1] ? 1u : 0u));
            if (d >= 2 && j >= 2 && c == mText[j - 2] && before == mText[j - 1])
                value = std::min<unsigned>(value, Cell(d - 2, j - 2) + 1u);
            Cell(d, j) = static_cast<std::uint8_t>(std::min<unsigned>(value, kOut));
        }
        return Summary(d);
    }

    // Fills row d (1 <= d <= Deepest()) for a designator whose byte d - 1 is none of Near(d).
    RowSummary RowOfOthers(std::size_t d) noexcept {
        const std::size_t m = mText.size();
        const std::size_t low = d > kReach ? d - kReach : 1;
        const std::size_t high = std::min(m, d + kReach);
        for (std::size_t j = low; j <= high; ++j) {
            const unsigned value =
                std::min({Cell(d - 1, j) + 1u, Cell(d, j - 1) + 1u, Cell(d - 1, j - 1) + 1u});
            Cell(d, j) = static_cast<std::uint8_t>(std::min<unsigned>(value, kOut));
        }
        return Summary(d);
    }

    // The text's bytes that row d compares a designator's byte d - 1 with.
    std::string_view Near(std::size_t d) const noexcept {
        const std::size_t low = d > 2 * kReach ? d - 2 * kReach : 0;
        const std::size_t high = std::min(mText.size(), d + kReach);
        return low < high ? mText.substr(low, high - low) : std::string_view();
    }

    unsigned Distance(std::size_t length) const noexcept { return Cell(length, mText.size()); }

  private:
    std::uint8_t& Cell(std::size_t d, std::size_t j) noexcept { return mCells[d * mWidth + j]; }
    std::uint8_t Cell(std::size_t d, std::size_t j) const noexcept {
        return mCells[d * mWidth + j];
    }

    std::string_view mText;
    std::size_t mHalf;
    std::size_t mWidth;
    std::vector<std::uint8_t> mCells;
};

// Whether a row leaves its subtree: out of reach, or, before any row has reached the half's end
// within one edit, out of one edit's reach up to it. (Once the cells up to the half's end are all
// beyond a bound, every deeper row's are.)
bool Leaves(const RowSummary& row, bool& reached) noexcept {
    if (row.least > kReach) return true;
    reached = reached || row.atHalf <= 1;
    return !reached && row.leastInHalf > 1;
}

bool Within(std::string_view bytes, char c) noexcept {
    for (const char b : bytes)
        if (b == c) return true;
    return false;
}

// Walks tree for table's text (read as the tree's texts are read) into found.
//
// Depth first, from a stack of nodes still to walk. A child's first row depends on its first byte
// only through the text's bytes within reach of that row: a row filled as if that byte matched
// none of them stands for every child whose byte is none of them, so when that row leaves, only
// the children whose byte is one of those few are walked.
void Walk(const internal::NearTree& tree, Table& table, std::vector<Found>& found) {
    if (tree.nodes.empty()) return;
    struct Pending {
        std::uint32_t node;
        std::uint32_t from;  // its parent's depth: the rows up to it hold
        char before;         // its parent's last byte
    };
    std::vector<Pending> pending{{0, 0, '\0'}};
    // By depth: whether a row up to it has reached the half's end within one edit.
    std::vector<std::uint8_t> reached(table.Deepest() + 1, 0);
    bool atRoot = false;
    if (Leaves(table.Summary(0), atRoot)) return;
    reached[0] = atRoot ? 1 : 0;
    while (!pending.empty()) {
        const auto [node, from, before] = pending.back();
        pending.pop_back();
        const internal::NearNode& at = tree.nodes[node];
        const std::uint32_t depth = at.depth;
        // The texts are read only past a node's first byte, which is kept beside its siblings'.
        const char* text = tree.bytes.data() + at.offset;
        bool isReached = reached[from] != 0;
        bool left = false;
        if (depth > from) {
            const char first = node == 0 ? text[0] : static_cast<char>(tree.nodeByte[node]);
            left = Leaves(table.Row(from + 1, first, before), isReached);
            reached[from + 1] = isReached ? 1 : 0;
        }
        for (std::uint32_t d = from + 2; d <= depth && !left; ++d) {
            left = Leaves(table.Row(d, text[d - 1], text[d - 2]), isReached);
            reached[d] = isReached ? 1 : 0;
        }
        if (left) continue;
        if (at.entry != 0) {
            const unsigned distance = table.Distance(depth);
            if (distance <= kReach) found.push_back({distance, at.entry - 1});
        }
        const std::uint32_t first = at.children, last = tree.nodes[node + 1].children;
        if (first == last) continue;
        bool otherReached = isReached;
        const bool othersLeave = Leaves(table.RowOfOthers(depth + 1), otherReached);
        const std::string_view near = table.Near(depth + 1);
        const char lastByte = depth == 0 ? '\0'
                              : depth == from + 1
                                  ? (node == 0 ? text[0] : static_cast<char>(tree.nodeByte[node]))
                                  : text[depth - 1];
        for (std::uint32_t child = last; child-- > first;) {
            if (othersLeave &&
                near.find(static_cast<char>(tree.nodeByte[child])) == std::string_view::npos)
                continue;
            pending.push_back({child, depth, lastByte});
        }
    }
}

}  // namespace

std::vector<TokenFinder::NearMatch> TokenFinder::NearMatches(std::optional<std::string_view> text,
                                                             std::size_t limit) const {
    std::vector<NearMatch> matches;
    if (!text || limit == 0) return matches;
    const auto& index = Index();
    const std::size_t m = text->size();
    if (index.nearForward.nodes.empty() || m > index.nearForward.longest + kReach) return matches;
    std::vector<Found> found;
    if (m < kHalvesFrom) {
        Table table(*text, 0);
        Walk(index.nearForward, table, found);
    } else {
        Table forward(*text, m / 2);
        Walk(index.nearForward, forward, found);
        const std::string backward(text->rbegin(), text->rend());
        Table table(backward, m - m / 2);
        Walk(index.nearBackward, table, found);
    }
    std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return index.DesignatorAt(a.position) < index.DesignatorAt(b.position);
    });
    // Found by both walks: the same entry side by side.
    found.erase(
        std::unique(found.begin(), found.end(),
                    [](const Found& a, const Found& b) { return a.position == b.position; }),
        found.end());
    if (found.size() > limit) found.resize(limit);
    matches.reserve(found.size());
    for (const Found& one : found) matches.push_back({index.Shared(one.position), one.distance});
    return matches;
}

}  // namespace Halvik::Dorrant::IP
