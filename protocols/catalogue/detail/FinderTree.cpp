// The finder's tree of components, built in one pass over the designators in byte order.
//
// A stack holds the path of the designator last met. A node leaves it when a designator no longer
// lies below it; only a node whose text the next designator continues with a byte below '.' (as
// "tcp" before "tcp-x") can gain children again later, when "tcp.port" comes: such a node is kept
// aside by its text until then. Children are numbered as they are met, which is their byte order
// except after such a node; the few groups out of order are sorted, and the nodes are then laid
// out breadth first so that each node's children stand together.
#include <algorithm>
#include <unordered_map>

#include "catalogue/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP::internal {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

bool Below(std::string_view designator, std::string_view text) noexcept {
    return designator.starts_with(text) &&
           (designator.size() == text.size() || designator[text.size()] == '.');
}

// Whether designator continues text with a byte that sorts before '.'.
bool ContinuesBeforeDot(std::string_view designator, std::string_view text) noexcept {
    return designator.size() > text.size() && designator.starts_with(text) &&
           static_cast<unsigned char>(designator[text.size()]) < '.';
}

class TreeBuilder {
  public:
    explicit TreeBuilder(const FinderIndex& index) : mIndex(index) {
        const std::size_t expected = index.sorted.size() + index.sorted.size() / 8 + 1;
        mPosition.reserve(expected);
        mLength.reserve(expected);
        mParent.reserve(expected);
        mFlags.reserve(expected);
        mLastChild.reserve(expected);
        mUnsorted.reserve(expected);
        Add(kNone, 0, 0);
    }

    void Take(std::uint32_t position, std::uint8_t flags) {
        const std::string_view designator = mIndex.DesignatorAt(position);
        while (mStack.size() > 1) {
            const std::uint32_t top = mStack.back();
            const std::string_view text = Text(top);
            if (Below(designator, text)) break;
            if (ContinuesBeforeDot(designator, text)) mAside.emplace(text, top);
            mStack.pop_back();
        }
        std::uint32_t node = mStack.back();
        std::size_t from = node == 0 ? 0 : mLength[node] + 1;
        if (node != 0 && designator.size() == mLength[node]) {
            mFlags[node] |= flags;
            return;
        }
        for (;;) {
            const std::size_t dot = designator.find('.', from);
            const std::size_t end = dot == std::string_view::npos ? designator.size() : dot;
            const std::string_view text = designator.substr(0, end);
            std::uint32_t child = kNone;
            if (!mAside.empty() && ContinuesBeforeDot(mPrevious, text)) {
                if (const auto found = mAside.find(text); found != mAside.end()) {
                    child = found->second;
                    mAside.erase(found);
                }
            }
            if (child == kNone) child = Add(node, position, static_cast<std::uint32_t>(end));
            mStack.push_back(child);
            if (dot == std::string_view::npos) {
                mFlags[child] |= flags;
                break;
            }
            node = child;
            from = end + 1;
        }
        mPrevious = designator;
    }

    // Lays the nodes out breadth first into index.
    void Finish(FinderIndex& index) {
        const std::size_t count = mPosition.size();
        std::vector<std::uint32_t> start(count + 1, 0);
        for (std::size_t n = 1; n < count; ++n) ++start[mParent[n] + 1];
        for (std::size_t n = 0; n < count; ++n) start[n + 1] += start[n];
        std::vector<std::uint32_t> children(count > 0 ? count - 1 : 0);
        {
            std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
            for (std::uint32_t n = 1; n < count; ++n) children[next[mParent[n]]++] = n;
        }
        for (std::size_t n = 0; n < count; ++n) {
            if (!mUnsorted[n]) continue;
            std::sort(children.begin() + start[n], children.begin() + start[n + 1],
                      [&](std::uint32_t a, std::uint32_t b) { return Text(a) < Text(b); });
        }
        index.nodePosition.resize(count);
        index.nodeLength.resize(count);
        index.nodeFlags.resize(count);
        index.childBegin.resize(count + 1);
        std::vector<std::uint32_t> order;
        order.reserve(count);
        order.push_back(0);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::uint32_t n = order[i];
            index.childBegin[i] = static_cast<std::uint32_t>(order.size());
            order.insert(order.end(), children.begin() + start[n], children.begin() + start[n + 1]);
            index.nodePosition[i] = mPosition[n];
            index.nodeLength[i] = mLength[n];
            index.nodeFlags[i] = mFlags[n];
        }
        index.childBegin[count] = static_cast<std::uint32_t>(count);
        constexpr std::uint8_t kHas = FinderIndex::kHasProtocol | FinderIndex::kHasField;
        for (std::size_t i = count; i-- > 0;)
            for (std::uint32_t c = index.childBegin[i]; c < index.childBegin[i + 1]; ++c)
                index.nodeFlags[i] |= index.nodeFlags[c] & kHas;
    }

  private:
    std::string_view Text(std::uint32_t node) const noexcept {
        return mIndex.DesignatorAt(mPosition[node]).substr(0, mLength[node]);
    }

    std::uint32_t Add(std::uint32_t parent, std::uint32_t position, std::uint32_t length) {
        const auto node = static_cast<std::uint32_t>(mPosition.size());
        mPosition.push_back(position);
        mLength.push_back(length);
        mParent.push_back(parent);
        mFlags.push_back(0);
        mLastChild.push_back(kNone);
        mUnsorted.push_back(0);
        if (parent != kNone) {
            const std::uint32_t last = mLastChild[parent];
            if (last != kNone && Text(node) < Text(last)) mUnsorted[parent] = 1;
            mLastChild[parent] = node;
        }
        return node;
    }

    const FinderIndex& mIndex;
    std::vector<std::uint32_t> mPosition, mLength, mParent, mLastChild;
    std::vector<std::uint8_t> mFlags, mUnsorted;
    std::vector<std::uint32_t> mStack{0};
    std::unordered_map<std::string_view, std::uint32_t> mAside;
    std::string_view mPrevious;
};

}  // namespace

void BuildComponentTree(FinderIndex& index) {
    TreeBuilder builder(index);
    std::size_t protocol = 0;  // into protocolSorted, in step with sorted
    for (const std::uint32_t position : index.sorted) {
        const std::string_view designator = index.DesignatorAt(position);
        std::uint8_t flags = FinderIndex::kIsEntry;
        if (!index.IsProtocol(position)) flags |= FinderIndex::kIsField | FinderIndex::kHasField;
        while (protocol < index.protocolSorted.size() &&
               index.DesignatorAt(index.protocolSorted[protocol]) < designator)
            ++protocol;
        if (protocol < index.protocolSorted.size() &&
            index.DesignatorAt(index.protocolSorted[protocol]) == designator)
            flags |= FinderIndex::kIsProtocol | FinderIndex::kHasProtocol;
        builder.Take(position, flags);
    }
    builder.Finish(index);
}

}  // namespace Halvik::Dorrant::IP::internal
