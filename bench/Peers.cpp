#include "Peers.h"

namespace bench {

namespace {

volatile std::size_t benchmark_sink = 0;

using Halvik::Dorrant::IP::IEnumerableOf;
using Halvik::Dorrant::IP::IEnumeratorOf;
using Halvik::Dorrant::IP::TokenDefinition;

class VectorEnumerator final : public IEnumeratorOf<TokenDefinition> {
  public:
    explicit VectorEnumerator(const std::vector<Definition>& list) noexcept : mList(list) {}
    Definition Current() override {
        return mAt > 0 && mAt <= mList.size() ? mList[mAt - 1] : nullptr;
    }
    bool MoveNext() override {
        if (mAt < mList.size()) {
            ++mAt;
            return true;
        }
        mAt = mList.size() + 1;
        return false;
    }
    void Reset() override { mAt = 0; }
    void Dispose() override {}

  private:
    const std::vector<Definition>& mList;
    std::size_t mAt = 0;
};

class VectorSequence final : public IEnumerableOf<TokenDefinition> {
  public:
    explicit VectorSequence(const std::vector<Definition>& list) noexcept : mList(list) {}
    std::unique_ptr<IEnumeratorOf<TokenDefinition>> GetEnumerator() override {
        return std::make_unique<VectorEnumerator>(mList);
    }

  private:
    const std::vector<Definition>& mList;
};

}  // namespace

std::shared_ptr<IEnumerableOf<TokenDefinition>> MakeVectorSequence(
    const std::vector<Definition>& list) {
    return std::make_shared<VectorSequence>(list);
}

StdMapMadeString::StdMapMadeString(const std::vector<Definition>& definitions) {
    for (const auto& d : definitions) mMap.emplace(*d->Designator(), d);
}
const char* StdMapMadeString::Name() const noexcept {
    return "std::unordered_map, std::string per lookup";
}
Definition StdMapMadeString::Find(std::string_view key) const {
    const auto found = mMap.find(std::string(key));
    return found == mMap.end() ? nullptr : found->second;
}

StdMapTransparent::StdMapTransparent(const std::vector<Definition>& definitions) {
    for (const auto& d : definitions) mMap.emplace(*d->Designator(), d);
}
const char* StdMapTransparent::Name() const noexcept {
    return "std::unordered_map, transparent";
}
Definition StdMapTransparent::Find(std::string_view key) const {
    const auto found = mMap.find(key);
    return found == mMap.end() ? nullptr : found->second;
}

#if defined(HDIP_BENCH_GLIB)
GlibTable::GlibTable(const std::vector<Definition>& definitions)
    : mTable(g_hash_table_new(g_str_hash, g_str_equal)) {
    mValues.reserve(definitions.size());
    for (const auto& d : definitions) {
        mValues.push_back(d);
        g_hash_table_insert(mTable, const_cast<char*>(d->Designator()->c_str()), &mValues.back());
    }
}
GlibTable::~GlibTable() {
    g_hash_table_destroy(mTable);
}
const char* GlibTable::Name() const noexcept {
    return "glib GHashTable, g_str_hash";
}
Definition GlibTable::Find(std::string_view key) const {
    const auto* found = static_cast<const Definition*>(g_hash_table_lookup(mTable, key.data()));
    return found ? *found : nullptr;
}
#endif

#if defined(HDIP_BENCH_ABSL)
AbslFlatMap::AbslFlatMap(const std::vector<Definition>& definitions) {
    mMap.reserve(definitions.size());
    for (const auto& d : definitions) mMap.emplace(*d->Designator(), d);
}
const char* AbslFlatMap::Name() const noexcept {
    return "absl::flat_hash_map<std::string>";
}
// Debian's abseil has a string_view of its own, which its string hash takes: the view is handed
// over as that (two words, no copy).
Definition AbslFlatMap::Find(std::string_view key) const {
    const auto found = mMap.find(absl::string_view(key.data(), key.size()));
    return found == mMap.end() ? nullptr : found->second;
}
#endif

#if defined(HDIP_BENCH_ABSL)
AbslInterface::AbslInterface(const std::vector<Definition>& definitions) {
    for (const auto& definition : definitions) mMap.emplace(*definition->Designator(), definition);
}

[[gnu::noinline, gnu::flatten]] std::shared_ptr<Halvik::Dorrant::IP::ITokenDefinition>
AbslInterface::FindDefinition(std::optional<std::string_view> designator) {
    if (!designator) return nullptr;
    const auto found = mMap.find(absl::string_view(designator->data(), designator->size()));
    if (found == mMap.end()) return nullptr;
    return found->second;
}
#endif

[[gnu::noinline]] std::shared_ptr<Halvik::Dorrant::IP::ITokenDefinition>
InterfaceFloor::FindDefinition(std::optional<std::string_view> designator) {
    benchmark_sink = designator ? designator->size() : 0;
    return mAnswer;
}

std::unique_ptr<Peer> MakePeer(std::size_t which, const std::vector<Definition>& definitions) {
    switch (which) {
        case 0:
            return std::make_unique<StdMapMadeString>(definitions);
        case 1:
            return std::make_unique<StdMapTransparent>(definitions);
#if defined(HDIP_BENCH_GLIB)
        case 2:
            return std::make_unique<GlibTable>(definitions);
#endif
#if defined(HDIP_BENCH_ABSL)
        case 3:
            return std::make_unique<AbslFlatMap>(definitions);
#endif
        default:
            return nullptr;
    }
}

}  // namespace bench
