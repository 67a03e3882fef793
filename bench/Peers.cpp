#include "Peers.h"

#include <string>
#include <unordered_map>

#if defined(HDIP_BENCH_GLIB)
#include <glib.h>
#endif
#if defined(HDIP_BENCH_ABSL)
#include "absl/container/flat_hash_map.h"
#endif

namespace bench {

namespace {

volatile std::size_t benchmark_sink = 0;

class StdMapMadeString final : public Peer {
  public:
    explicit StdMapMadeString(const std::vector<Definition>& definitions) {
        for (const auto& d : definitions) mMap.emplace(*d->Designator(), d);
    }
    const char* Name() const noexcept override {
        return "std::unordered_map, std::string per lookup";
    }
    [[gnu::noinline]] Definition Find(std::string_view key) const override {
        const auto found = mMap.find(std::string(key));
        return found == mMap.end() ? nullptr : found->second;
    }

  private:
    std::unordered_map<std::string, Definition> mMap;
};

class StdMapTransparent final : public Peer {
  public:
    explicit StdMapTransparent(const std::vector<Definition>& definitions) {
        for (const auto& d : definitions) mMap.emplace(*d->Designator(), d);
    }
    const char* Name() const noexcept override { return "std::unordered_map, transparent"; }
    [[gnu::noinline]] Definition Find(std::string_view key) const override {
        const auto found = mMap.find(key);
        return found == mMap.end() ? nullptr : found->second;
    }

  private:
    std::unordered_map<std::string, Definition, TransparentHash, std::equal_to<>> mMap;
};

#if defined(HDIP_BENCH_GLIB)
class GlibTable final : public Peer {
  public:
    explicit GlibTable(const std::vector<Definition>& definitions)
        : mTable(g_hash_table_new(g_str_hash, g_str_equal)) {
        mValues.reserve(definitions.size());
        for (const auto& d : definitions) {
            mValues.push_back(d);
            // Keys are the definitions' own texts: GHashTable stores pointers, as a registry would.
            g_hash_table_insert(mTable, const_cast<char*>(d->Designator()->c_str()),
                                &mValues.back());
        }
    }
    ~GlibTable() override { g_hash_table_destroy(mTable); }
    const char* Name() const noexcept override { return "glib GHashTable, g_str_hash"; }
    [[gnu::noinline]] Definition Find(std::string_view key) const override {
        const auto* found = static_cast<const Definition*>(g_hash_table_lookup(mTable, key.data()));
        return found ? *found : nullptr;
    }

  private:
    GHashTable* mTable;
    std::vector<Definition> mValues;
};
#endif

#if defined(HDIP_BENCH_ABSL)
class AbslFlatMap final : public Peer {
  public:
    explicit AbslFlatMap(const std::vector<Definition>& definitions) {
        mMap.reserve(definitions.size());
        for (const auto& d : definitions) mMap.emplace(*d->Designator(), d);
    }
    const char* Name() const noexcept override { return "absl::flat_hash_map"; }
    [[gnu::noinline]] Definition Find(std::string_view key) const override {
        const auto found = mMap.find(key);
        return found == mMap.end() ? nullptr : found->second;
    }

  private:
    // Keyed by views of the definitions' own texts, which outlive the map.
    absl::flat_hash_map<std::string_view, Definition> mMap;
};
#endif

}  // namespace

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
