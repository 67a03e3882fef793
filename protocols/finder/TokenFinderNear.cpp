// TokenFinder::NearMatches: a walk down a trie of the designators that fills one row of the
// distance table a byte, shared by every designator below, and leaves a subtree as soon as its row
// is out of reach.
//
// Split the text in halves. Within two edits, either the first half is matched with none (the
// alignment's path reaches the end of the first half at cost 0) or the second half is matched with
// one at most (from its end back to the end of the first half, or to one byte before it where a
// transposition steps over that end). So the text is looked up twice: in the trie of the
// designators with the first half held to no edit until a row has reached its end, and in the
// trie of the designators read backwards (the text read backwards too) with the second half held
// to one edit. That keeps the top of each walk, where every short prefix is within two edits of
// any text, down to the prefixes of no edit or of one. A designator both walks find is kept once.
// A short text is looked up in the one trie with two edits from the start.
//
// The table's rows are bit sets for a text of up to 62 bytes, bytes otherwise.
#include <algorithm>
#include <array>
#include <string>

#include "finder/TokenFinder.h"
#include "finder/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP {

namespace {

constexpr unsigned kReach = TokenFinder::kNearDistance;
constexpr std::uint8_t kOut = kReach + 1;  // any distance beyond reach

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

// Whether a row leaves its subtree: out of reach, or, before any row has reached the half's end
// within slack edits, out of slack edits' reach up to it. (Once the cells up to the half's end
// are all beyond a bound, every deeper row's are.)
bool Leaves(const RowSummary& row, unsigned slack, bool& reached) noexcept {
    if (row.least > kReach) return true;
    reached = reached || row.atHalf <= slack;
    return !reached && row.leastInHalf > slack;
}

// The bytes of text that row d of its table compares a designator's byte d - 1 with: those a
// match, or the first byte of a transposition, within reach of the row's cells reads.
std::string_view NearText(std::string_view text, std::size_t d) noexcept {
    constexpr std::size_t kBack = 2 * std::size_t{kReach};
    const std::size_t low = d > kBack ? d - kBack : 0;
    const std::size_t high = std::min(text.size(), d + kReach);
    return low < high ? text.substr(low, high - low) : std::string_view();
}

// The optimal-string-alignment table of designator prefixes (rows, by depth) against the text
// (columns), capped at kOut. Row d holds cells only within kReach of the diagonal; the cells
// outside stay kOut for good.
class Table {
  public:
    Table(std::string_view text, std::size_t half, unsigned slack)
        : mText(text),
          mHalf(half),
          mSlack(slack),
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
    // Whether row d leaves its subtree (see the function of that name).
    bool Leaves(std::size_t d, bool& reached) const noexcept {
        return IP::Leaves(Summary(d), mSlack, reached);
    }

    void Row(std::size_t d, char c, char before) noexcept {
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
    }

    // Fills row d (1 <= d <= Deepest()) for a designator whose byte d - 1 is none of Near(d).
    void RowOfOthers(std::size_t d) noexcept {
        const std::size_t m = mText.size();
        const std::size_t low = d > kReach ? d - kReach : 1;
        const std::size_t high = std::min(m, d + kReach);
        for (std::size_t j = low; j <= high; ++j) {
            const unsigned value =
                std::min({Cell(d - 1, j) + 1u, Cell(d, j - 1) + 1u, Cell(d - 1, j - 1) + 1u});
            Cell(d, j) = static_cast<std::uint8_t>(std::min<unsigned>(value, kOut));
        }
    }

    // The text's bytes that row d compares a designator's byte d - 1 with.
    std::string_view Near(std::size_t d) const noexcept { return NearText(mText, d); }

    unsigned Distance(std::size_t length) const noexcept { return Cell(length, mText.size()); }

  private:
    std::uint8_t& Cell(std::size_t d, std::size_t j) noexcept { return mCells[d * mWidth + j]; }
    std::uint8_t Cell(std::size_t d, std::size_t j) const noexcept {
        return mCells[d * mWidth + j];
    }

    std::string_view mText;
    std::size_t mHalf;
    unsigned mSlack;
    std::size_t mWidth;
    std::vector<std::uint8_t> mCells;
};

// The same table kept as bit sets, for a text of at most kWidest bytes: bit j of Reach(d)[k] is set
// when cell (d, j) is at most k. A row costs a few word operations and no branch.
class BitTable {
    static_assert(kReach == 2, "a set for each distance up to two");

  public:
    static constexpr std::size_t kWidest = 62;

    BitTable(std::string_view text, std::size_t half, unsigned slack)
        : mText(text),
          mSlack(slack),
          mHalfMask((std::uint64_t{2} << half) - 1),
          mAtHalf((std::uint64_t{1} << half) | (half > 0 ? std::uint64_t{1} << (half - 1) : 0)) {
        for (std::size_t j = 0; j < text.size(); ++j)
            mMatches[static_cast<unsigned char>(text[j])] |= std::uint64_t{2} << j;
        for (std::size_t k = 0; k <= kReach; ++k)
            Reach(0)[k] = (std::uint64_t{2} << std::min(k, text.size())) - 1;
    }

    std::size_t Deepest() const noexcept { return mText.size() + kReach + 1; }

    // Whether row d leaves its subtree (see the function of that name).
    bool Leaves(std::size_t d, bool& reached) const noexcept {
        const std::uint64_t* reach = Reach(d);
        reached = reached || (reach[mSlack] & mAtHalf) != 0;
        return reach[2] == 0 || (!reached && (reach[mSlack] & mHalfMask) == 0);
    }

    void Row(std::size_t d, char c, char before) noexcept {
        const std::uint64_t match = mMatches[static_cast<unsigned char>(c)];
        const std::uint64_t swap =
            d >= 2 ? (match << 1) & mMatches[static_cast<unsigned char>(before)] : 0;
        Fill(d, match, swap);
    }

    void RowOfOthers(std::size_t d) noexcept { Fill(d, 0, 0); }

    std::string_view Near(std::size_t d) const noexcept { return NearText(mText, d); }

    unsigned Distance(std::size_t length) const noexcept {
        const std::uint64_t end = std::uint64_t{1} << mText.size();
        for (unsigned k = 0; k <= kReach; ++k)
            if ((Reach(length)[k] & end) != 0) return k;
        return kOut;
    }

  private:
    // Row d from rows d - 1 and d - 2: match holds bit j where text byte j - 1 is the designator's
    // byte d - 1, swap where those two bytes are the designator's two last ones swapped.
    void Fill(std::size_t d, std::uint64_t match, std::uint64_t swap) noexcept {
        const std::uint64_t* above = Reach(d - 1);
        const std::uint64_t* twoAbove = Reach(d >= 2 ? d - 2 : 0);
        std::uint64_t* row = Reach(d);
        row[0] = (above[0] << 1) & match;
        row[1] = (((above[1] << 1) & match) | above[0] | (above[0] << 1) | (row[0] << 1) |
                  ((twoAbove[0] << 2) & swap)) &
                 mColumns;
        row[2] = (((above[2] << 1) & match) | above[1] | (above[1] << 1) | (row[1] << 1) |
                  ((twoAbove[1] << 2) & swap)) &
                 mColumns;
    }

    std::uint64_t* Reach(std::size_t d) noexcept { return mRows.data() + d * (kReach + 1); }
    const std::uint64_t* Reach(std::size_t d) const noexcept {
        return mRows.data() + d * (kReach + 1);
    }

    std::string_view mText;
    unsigned mSlack;
    std::uint64_t mHalfMask;
    std::uint64_t mAtHalf;
    std::uint64_t mColumns = (std::uint64_t{2} << mText.size()) - 1;
    std::array<std::uint64_t, 256> mMatches{};
    std::array<std::uint64_t, (kWidest + kReach + 2) * (kReach + 1)> mRows{};
};

// A few bytes, each once, as a list and as a set.
struct NearBytes {
    std::array<std::uint8_t, 2 * kReach + 2> bytes{};
    std::size_t count = 0;
    std::array<std::uint64_t, 4> bits{};

    NearBytes() = default;
    explicit NearBytes(std::string_view text) noexcept {
        for (const char c : text) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (Has(byte)) continue;
            bytes[count++] = byte;
            bits[byte / 64] |= std::uint64_t{1} << (byte % 64);
        }
    }
    bool Has(std::uint8_t byte) const noexcept { return (bits[byte / 64] >> (byte % 64)) & 1; }
};

// Children up to this many are scanned, more are searched.
constexpr std::uint32_t kScanned = 24;

// Walks a trie for table's text (read as the trie's texts are read) into found: from its root, or
// from nodes a jump table names.
//
// Depth first, from a stack of nodes still to walk. A child's first row depends on its first byte
// only through the text's bytes within reach of that row: a row filled as if that byte matched
// none of them stands for every child whose byte is none of them, so when that row leaves, only
// the children whose byte is one of those few are walked.
template <class Rows>
class Walker {
  public:
    Walker(const internal::NearTree& tree, Rows& table, std::vector<Found>& found)
        : mTree(tree),
          mTable(table),
          mFound(found),
          mNear(table.Deepest() + 1),
          mNearKnown(table.Deepest() + 1, 0),
          mReached(table.Deepest() + 1, 0) {
        bool atRoot = false;
        static_cast<void>(table.Leaves(0, atRoot));  // row 0 is within reach: it only says reached
        mReached[0] = atRoot ? 1 : 0;
        mPending.reserve(64);
    }

    void FromRoot() {
        mPending.push_back({0, 0, '\0', true});
        Run();
    }

    // From node, at least depth bytes deep (and within the table's rows): its first depth rows
    // filled from its text, then on below it unless one of them leaves.
    void FromJump(std::uint32_t node, std::size_t depth) {
        const char* text = mTree.bytes.data() + mTree.nodes[node].offset;
        bool isReached = mReached[0] != 0;
        for (std::size_t d = 1; d <= depth; ++d) {
            mTable.Row(d, text[d - 1], d >= 2 ? text[d - 2] : '\0');
            if (mTable.Leaves(d, isReached)) return;
            mReached[d] = isReached ? 1 : 0;
        }
        mPending.push_back(
            {node, static_cast<std::uint32_t>(depth), depth > 0 ? text[depth - 1] : '\0', true});
        Run();
    }

  private:
    struct Pending {
        std::uint32_t node;
        std::uint32_t from;  // the rows up to it hold: its parent's depth, or a jump's
        char before;         // the byte at from - 1
        bool byText;         // its byte at from is read in its text, not beside its siblings'
    };

    void Run() {
        const internal::NearTree& tree = mTree;
        while (!mPending.empty()) {
            const auto [node, from, before, byText] = mPending.back();
            mPending.pop_back();
            const internal::NearNode& at = tree.nodes[node];
            const std::uint32_t depth = at.depth;
            // The texts are read only past a node's first byte, which is kept beside its
            // siblings'.
            const char* text = tree.bytes.data() + at.offset;
            bool isReached = mReached[from] != 0;
            bool left = false;
            char first = '\0';
            if (depth > from) {
                first = byText ? text[from] : static_cast<char>(tree.nodeByte[node]);
                mTable.Row(from + 1, first, before);
                left = mTable.Leaves(from + 1, isReached);
                mReached[from + 1] = isReached ? 1 : 0;
            }
            for (std::uint32_t d = from + 2; d <= depth && !left; ++d) {
                mTable.Row(d, text[d - 1], text[d - 2]);
                left = mTable.Leaves(d, isReached);
                mReached[d] = isReached ? 1 : 0;
            }
            if (left) continue;
            if (at.entry != 0) {
                const unsigned distance = mTable.Distance(depth);
                if (distance <= kReach) mFound.push_back({distance, at.entry - 1});
            }
            const std::uint32_t firstChild = at.children, last = tree.nodes[node + 1].children;
            if (firstChild == last) continue;
            bool otherReached = isReached;
            mTable.RowOfOthers(depth + 1);
            const bool othersLeave = mTable.Leaves(depth + 1, otherReached);
            const char lastByte = depth == 0 ? '\0' : depth == from + 1 ? first : text[depth - 1];
            if (!othersLeave) {
                for (std::uint32_t child = last; child-- > firstChild;)
                    mPending.push_back({child, depth, lastByte, false});
                continue;
            }
            // Only the children whose byte is one of the few: looked up by binary search among
            // many.
            const NearBytes& bytes = NearAt(depth + 1);
            const auto* const childBytes = tree.nodeByte.data();
            if (last - firstChild <= kScanned) {
                for (std::uint32_t child = firstChild; child < last; ++child)
                    if (bytes.Has(childBytes[child]))
                        mPending.push_back({child, depth, lastByte, false});
                continue;
            }
            for (std::size_t b = 0; b < bytes.count; ++b) {
                const auto* const found =
                    std::lower_bound(childBytes + firstChild, childBytes + last, bytes.bytes[b]);
                if (found != childBytes + last && *found == bytes.bytes[b])
                    mPending.push_back(
                        {static_cast<std::uint32_t>(found - childBytes), depth, lastByte, false});
            }
        }
    }

    const internal::NearTree& mTree;
    Rows& mTable;
    std::vector<Found>& mFound;
    // The distinct bytes of Near(d), made when first asked for.
    const NearBytes& NearAt(std::size_t d) {
        if (mNearKnown[d] == 0) {
            mNear[d] = NearBytes(mTable.Near(d));
            mNearKnown[d] = 1;
        }
        return mNear[d];
    }

    std::vector<NearBytes> mNear;  // by depth, where mNearKnown says so
    std::vector<std::uint8_t> mNearKnown;
    std::vector<std::uint8_t> mReached;  // by depth: a row up to it reached the half's end
    std::vector<Pending> mPending;
};

// A text of at most this many bytes is looked up among the short designators' keys.
constexpr std::size_t kShortText = internal::NearIndex::kShortest - kReach;

// The short designators within reach: those sharing a key with text, each checked.
template <class Rows>
void LookupShort(const internal::NearIndex& index, std::string_view text,
                 std::vector<Found>& found) {
    const internal::NearKeyTable& table = index.shortKeys;
    // The keys first, their lines asked for ahead: the table is larger than a cache.
    std::array<std::uint64_t, 1 + kShortText + kShortText*(kShortText - 1) / 2> keys{};
    std::size_t count = 0;
    internal::ForEachNearKey(text, kReach, [&](std::uint64_t key) {
        table.Prefetch(key);
        keys[count++] = key;
    });
    for (std::size_t k = 0; k < count; ++k) table.PrefetchRecords(keys[k]);
    std::vector<std::uint32_t> candidates;
    for (std::size_t k = 0; k < count; ++k)
        table.Find(keys[k], [&](std::uint32_t number) { candidates.push_back(number); });
    for (const std::uint32_t number : candidates)
        __builtin_prefetch(index.shortBytes.data() + index.shortStarts[number]);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    Rows rows(text, 0, 0);
    for (const std::uint32_t number : candidates) {
        const std::string_view designator = index.ShortText(number);
        if (designator.size() > text.size() + kReach || designator.size() + kReach < text.size())
            continue;
        for (std::size_t d = 1; d <= designator.size(); ++d)
            rows.Row(d, designator[d - 1], d >= 2 ? designator[d - 2] : '\0');
        const unsigned distance = rows.Distance(designator.size());
        if (distance <= kReach) found.push_back({distance, index.shortPositions[number]});
    }
}

// Both walks, for a text longer than kShortText. The backward one starts at the nodes of depth
// kJumpDepth (at most the half's length), found by their first bytes: a row of that depth that does
// not leave has a cell of one edit at most, so those bytes are within one edit of the text's first
// kJumpDepth - 1, kJumpDepth or kJumpDepth + 1 (read backwards), and share a key with them. (No
// designator shorter than that is within reach of so long a text.)
template <class Rows>
void Lookup(const internal::NearIndex& index, std::string_view text, std::vector<Found>& found) {
    static_assert(internal::NearIndex::kJumpDepth <= (kShortText + 1) - (kShortText + 1) / 2);
    const std::size_t m = text.size();
    Rows forward(text, m / 2, 0);
    Walker<Rows>(index.forward, forward, found).FromRoot();
    const std::string backward(text.rbegin(), text.rend());
    Rows table(backward, m - m / 2, 1);
    constexpr std::size_t depth = internal::NearIndex::kJumpDepth;
    std::array<std::uint64_t, depth + 1> keys{};
    std::size_t count = 0;
    const auto add = [&](std::uint64_t key) {
        index.jumps.Prefetch(key);
        keys[count++] = key;
    };
    // Equal, or one byte less at the end: the node's own key. Any other edit: the node's bytes
    // less one are the text's less one (one byte less in the node: less its last byte).
    const std::string_view same = std::string_view(backward).substr(0, depth);
    add(internal::NearKey(same));
    for (std::size_t i = 0; i < depth; ++i) add(internal::NearKey(same, i));
    for (std::size_t k = 0; k < count; ++k) index.jumps.PrefetchRecords(keys[k]);
    std::vector<std::uint32_t> nodes;
    for (std::size_t k = 0; k < count; ++k)
        index.jumps.Find(keys[k], [&](std::uint32_t node) { nodes.push_back(node); });
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    for (const std::uint32_t node : nodes) __builtin_prefetch(&index.backward.nodes[node]);
    for (const std::uint32_t node : nodes)
        __builtin_prefetch(index.backward.bytes.data() + index.backward.nodes[node].offset);
    Walker<Rows> walker(index.backward, table, found);
    for (const std::uint32_t node : nodes) walker.FromJump(node, depth);
}

}  // namespace

std::vector<TokenFinder::NearMatch> TokenFinder::NearMatches(std::optional<std::string_view> text,
                                                             std::size_t limit) const {
    std::vector<NearMatch> matches;
    if (!text || limit == 0) return matches;
    const auto& index = Index();
    const std::size_t m = text->size();
    if (index.sorted.empty()) return matches;
    const internal::NearIndex& near = index.Near();
    if (m > near.forward.longest + kReach) return matches;
    std::vector<Found> found;
    if (m <= kShortText)
        LookupShort<BitTable>(near, *text, found);
    else if (m <= BitTable::kWidest)
        Lookup<BitTable>(near, *text, found);
    else
        Lookup<Table>(near, *text, found);
    // Found by both walks: the same entry twice, kept once (at its lesser distance, though both
    // walks measure the same).
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.position != b.position ? a.position < b.position : a.distance < b.distance;
    });
    found.erase(
        std::unique(found.begin(), found.end(),
                    [](const Found& a, const Found& b) { return a.position == b.position; }),
        found.end());
    const std::size_t kept = std::min(limit, found.size());
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept), found.end(),
                      [&](const Found& a, const Found& b) {
                          if (a.distance != b.distance) return a.distance < b.distance;
                          return index.DesignatorAt(a.position) < index.DesignatorAt(b.position);
                      });
    found.resize(kept);
    matches.reserve(found.size());
    for (const Found& one : found) matches.push_back({index.Shared(one.position), one.distance});
    return matches;
}

}  // namespace Halvik::Dorrant::IP
