// TokenFinder::NearMatches: only the designators whose length is within the distance of the
// text's are looked at. Each length group is in designator order, so the rows of the distance table
// are shared by designators with a common prefix, and once a prefix is out of reach every
// designator that starts with it is passed over on its one stored byte of shared prefix. The two
// bytes stored after that prefix fill two more rows, which puts most designators out of reach
// before their text is read at all.
#include <algorithm>
#include <array>
#include <string>

#include "finder/TokenFinder.h"
#include "finder/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP {

namespace {

constexpr unsigned kReach = TokenFinder::kNearDistance;
constexpr std::uint8_t kOut = kReach + 1;  // any distance beyond reach
constexpr unsigned kNoDepth = UINT32_MAX;

struct Found {
    unsigned distance;
    std::uint32_t position;
};

// The optimal-string-alignment table of designator prefixes (rows, by depth) against the text
// (columns), capped at kOut. Row d holds cells only within kReach of the diagonal; the cells
// outside stay kOut for good.
class Table {
  public:
    Table(std::string_view text, std::size_t deepest)
        : mText(text), mWidth(text.size() + 1), mCells((deepest + 1) * mWidth, kOut) {
        for (std::size_t d = 0; d <= deepest; ++d) {
            if (d <= kReach) Cell(d, 0) = static_cast<std::uint8_t>(d);
        }
        for (std::size_t j = 0; j <= kReach && j < mWidth; ++j)
            Cell(0, j) = static_cast<std::uint8_t>(j);
    }

    // Fills row d for a designator whose byte d - 1 is c and byte d - 2 is before (unused for
    // row 1); returns the row's least cell.
    unsigned Row(std::size_t d, char c, char before) noexcept {
        const std::size_t m = mText.size();
        const std::size_t low = d > kReach ? d - kReach : 1;
        const std::size_t high = std::min(m, d + kReach);
        unsigned least = d <= kReach ? static_cast<unsigned>(d) : kOut;
        for (std::size_t j = low; j <= high; ++j) {
            unsigned value = std::min<unsigned>(Cell(d - 1, j), Cell(d, j - 1)) + 1;
            value = std::min<unsigned>(value, Cell(d - 1, j - 1) + (c != mText[j - 1] ? 1u : 0u));
            if (d >= 2 && j >= 2 && c == mText[j - 2] && before == mText[j - 1])
                value = std::min<unsigned>(value, Cell(d - 2, j - 2) + 1u);
            value = std::min<unsigned>(value, kOut);
            Cell(d, j) = static_cast<std::uint8_t>(value);
            least = std::min(least, value);
        }
        return least;
    }

    unsigned Distance(std::size_t length) const noexcept { return Cell(length, mText.size()); }

  private:
    std::uint8_t& Cell(std::size_t d, std::size_t j) noexcept { return mCells[d * mWidth + j]; }
    std::uint8_t Cell(std::size_t d, std::size_t j) const noexcept {
        return mCells[d * mWidth + j];
    }

    std::string_view mText;
    std::size_t mWidth;
    std::vector<std::uint8_t> mCells;
};

// Walks the designators of one length group into found.
//
// Every designator met shares `shared` bytes with the one before it that was not passed over, and
// the table's rows up to that depth hold for it. `path` holds the bytes of the designator last
// computed, as far as its rows go: the first `shared` of them are those of the designator met. Its
// two stored next bytes fill two more rows; only if those are still within reach is its text read.
void WalkGroup(const internal::FinderIndex& index, std::size_t length, Table& table,
               std::string& path, std::vector<Found>& found) {
    const std::size_t begin = index.lengthStart[length], end = index.lengthStart[length + 1];
    unsigned shared = 0;
    unsigned computed = 0;     // rows valid for the designator last computed
    unsigned dead = kNoDepth;  // its prefix of this many bytes is out of reach
    for (std::size_t i = begin; i < end; ++i) {
        const unsigned prefix = i > begin ? index.lengthPrefix[i] : 0;
        shared = std::min(shared, prefix);
        if (dead != kNoDepth && shared >= dead) continue;
        std::size_t d = std::min(shared, computed);
        dead = kNoDepth;
        shared = UINT32_MAX;
        if (i > begin && d == prefix && prefix > 0 && prefix < 255) {
            // The two stored bytes after the shared prefix fill up to two rows unread.
            const std::array<char, 2> next = {static_cast<char>(index.branch[i] & 0xFF),
                                              static_cast<char>(index.branch[i] >> 8)};
            for (std::size_t b = 0; b < 2 && d < length && dead == kNoDepth; ++b) {
                path[d] = next[b];
                ++d;
                if (table.Row(d, path[d - 1], path[d - 2]) > kReach)
                    dead = static_cast<unsigned>(d);
            }
            computed = static_cast<unsigned>(d);
            if (dead != kNoDepth) continue;
        }
        const std::uint32_t position = index.byLength[i];
        const std::string_view designator = index.DesignatorAt(position);
        while (d < length) {
            path[d] = designator[d];
            ++d;
            if (table.Row(d, path[d - 1], d >= 2 ? path[d - 2] : '\0') > kReach) {
                dead = static_cast<unsigned>(d);
                break;
            }
        }
        computed = static_cast<unsigned>(d);
        if (dead == kNoDepth) {
            const unsigned distance = table.Distance(length);
            if (distance <= kReach) found.push_back({distance, position});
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
    if (index.lengthStart.size() < 2) return matches;
    const std::size_t longest = index.lengthStart.size() - 2;
    if (m > longest + kReach) return matches;
    const std::size_t low = m > kReach ? m - kReach : 0;
    const std::size_t high = std::min(longest, m + kReach);
    Table table(*text, high);
    std::string path(high + 1, '\0');
    std::vector<Found> found;
    for (std::size_t length = low; length <= high; ++length)
        WalkGroup(index, length, table, path, found);
    std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return index.DesignatorAt(a.position) < index.DesignatorAt(b.position);
    });
    if (found.size() > limit) found.resize(limit);
    matches.reserve(found.size());
    for (const Found& one : found) matches.push_back({index.Shared(one.position), one.distance});
    return matches;
}

}  // namespace Halvik::Dorrant::IP
