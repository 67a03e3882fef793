// The finder's tree of components, built in one pass over the designators in byte order.
//
// A stack holds the path of the designator last met. A node leaves it when a designator no longer
// lies below it; only a node whose text the next designator continues with a byte below '.' (as
// "tcp" before "tcp-x") can gain children again later, when "tcp.port" comes: such a node is kept
// aside by its text until then. Children are numbered as they are met, which is their byte order
// except after such a node; the few groups out of order are sorted, and the nodes are then laid
// out breadth first so that each node's children stand together.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "finder/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP::internal {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

std::size_t CommonPrefix(std::string_view a, std::string_view b) noexcept {
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t at = 0;
    while (at + 8 <= most && std::memcmp(a.data() + at, b.data() + at, 8) == 0) at += 8;
    while (at < most && a[at] == b[at]) ++at;
    return at;
}

class TreeBuilder {
  public:
    TreeBuilder(const FinderIndex& index, const std::vector<std::string_view>& texts)
        : mIndex(index), mTexts(texts) {
        const std::size_t expected = index.sorted.size() + index.sorted.size() / 8 + 1;
        mRank.reserve(expected);
        mLength.reserve(expected);
        mParent.reserve(expected);
        mFlags.reserve(expected);
        mUnsorted.reserve(expected);
        Add(kNone, 0, 0);
    }

    // Takes the entry of this rank, the next in designator order. Every text on the stack is a
    // prefix of the designator before it, so the bytes the two share answer every comparison.
    void Take(std::uint32_t rank, std::uint8_t flags) {
        const std::string_view designator = mTexts[rank];
        const std::size_t common = CommonPrefix(designator, mPrevious);
        // Whether designator continues its first length bytes, those of the previous designator,
        // with a dot. (It never ends there: a text on the stack is its designator's own or ends
        // before a dot of it, and the designators are distinct and ascending.)
        const auto below = [&](std::size_t length) {
            return common >= length && designator.substr(length).starts_with('.');
        };
        const auto beforeDot = [&](std::string_view text, std::size_t length) {
            return text.size() > length && static_cast<unsigned char>(text[length]) < '.';
        };
        while (mStack.size() > 1) {
            const std::uint32_t top = mStack.back();
            const std::size_t length = mLength[top];
            if (below(length)) break;
            if (common >= length && beforeDot(designator, length))
                mAside.emplace(designator.substr(0, length), top);
            mStack.pop_back();
        }
        mBefore = mPrevious;
        mPrevious = designator;
        std::uint32_t node = mStack.back();
        std::size_t from = node == 0 ? 0 : mLength[node] + 1;
        for (;;) {
            const std::size_t dot = designator.find('.', from);
            const std::size_t end = dot == std::string_view::npos ? designator.size() : dot;
            std::uint32_t child = kNone;
            // Only a text that the previous designator continued with a byte below '.' can have
            // been met before (and left aside), and only then does it sort before a sibling.
            const bool again = common >= end && beforeDot(mBefore, end);
            if (again && !mAside.empty()) {
                if (const auto found = mAside.find(designator.substr(0, end));
                    found != mAside.end()) {
                    child = found->second;
                    mAside.erase(found);
                }
            }
            if (child == kNone) {
                if (again) mUnsorted[node] = 1;
                child = Add(node, rank, static_cast<std::uint32_t>(end));
            }
            mStack.push_back(child);
            if (dot == std::string_view::npos) {
                mFlags[child] |= flags;
                break;
            }
            node = child;
            from = end + 1;
        }
    }

    // Lays the nodes out breadth first into tree.
    void Finish(CompletionIndex& tree) {
        const std::size_t count = mRank.size();
        std::vector<std::uint32_t> start(count + 1, 0);
        for (std::size_t n = 1; n < count; ++n) ++start[mParent[n] + 1];
        for (std::size_t n = 0; n < count; ++n) start[n + 1] += start[n];
        std::vector<std::uint32_t> children(count - 1);  // every node but the root
        {
            std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
            for (std::uint32_t n = 1; n < count; ++n) children[next[mParent[n]]++] = n;
        }
        for (std::size_t n = 0; n < count; ++n) {
            if (!mUnsorted[n]) continue;
            std::sort(children.begin() + start[n], children.begin() + start[n + 1],
                      [&](std::uint32_t a, std::uint32_t b) { return Text(a) < Text(b); });
        }
        tree.nodePosition.resize(count);
        tree.nodeLength.resize(count);
        tree.nodeFlags.resize(count);
        tree.childBegin.resize(count + 1);
        std::vector<std::uint32_t> order;
        order.reserve(count);
        order.push_back(0);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::uint32_t n = order[i];
            tree.childBegin[i] = static_cast<std::uint32_t>(order.size());
            order.insert(order.end(), children.begin() + start[n], children.begin() + start[n + 1]);
            // The root (node 0) has no text: no entry's position is read for it.
            tree.nodePosition[i] = n == 0 ? 0 : mIndex.sorted[mRank[n]];
            tree.nodeLength[i] = mLength[n];
            tree.nodeFlags[i] = mFlags[n];
        }
        tree.childBegin[count] = static_cast<std::uint32_t>(count);
        constexpr std::uint8_t kHas = FinderIndex::kHasProtocol | FinderIndex::kHasField;
        for (std::size_t i = count; i-- > 0;)
            for (std::uint32_t c = tree.childBegin[i]; c < tree.childBegin[i + 1]; ++c)
                tree.nodeFlags[i] |= static_cast<std::uint8_t>(tree.nodeFlags[c] & kHas);
    }

  private:
    std::string_view Text(std::uint32_t node) const noexcept {
        return mTexts[mRank[node]].substr(0, mLength[node]);
    }

    std::uint32_t Add(std::uint32_t parent, std::uint32_t rank, std::uint32_t length) {
        const auto node = static_cast<std::uint32_t>(mRank.size());
        mRank.push_back(rank);
        mLength.push_back(length);
        mParent.push_back(parent);
        mFlags.push_back(0);
        mUnsorted.push_back(0);
        return node;
    }

    const FinderIndex& mIndex;
    const std::vector<std::string_view>& mTexts;
    std::vector<std::uint32_t> mRank, mLength, mParent;  // by node, as met
    std::vector<std::uint8_t> mFlags, mUnsorted;
    std::vector<std::uint32_t> mStack{0};
    std::unordered_map<std::string_view, std::uint32_t> mAside;
    std::string_view mPrevious;  // the designator last taken
    std::string_view mBefore;    // the one before it, while a designator is taken
};

}  // namespace

void BuildComponentTree(const FinderIndex& index, const std::vector<std::string_view>& texts,
                        CompletionIndex& tree) {
    // The ranks whose designator is a protocol's, each protocol found by binary search.
    std::vector<std::uint8_t> isProtocol(index.sorted.size(), 0);
    for (const std::uint32_t protocol : index.protocolSorted) {
        const auto rank = index.FindRank(index.DesignatorAt(protocol));
        if (rank >= 0) isProtocol[static_cast<std::size_t>(rank)] = 1;
    }
    TreeBuilder builder(index, texts);
    for (std::uint32_t rank = 0; rank < index.sorted.size(); ++rank) {
        std::uint8_t flags = FinderIndex::kIsEntry;
        if (!index.IsProtocol(index.sorted[rank]))
            flags |= FinderIndex::kIsField | FinderIndex::kHasField;
        if (isProtocol[rank]) flags |= FinderIndex::kIsProtocol | FinderIndex::kHasProtocol;
        builder.Take(rank, flags);
    }
    builder.Finish(tree);
}

}  // namespace Halvik::Dorrant::IP::internal
