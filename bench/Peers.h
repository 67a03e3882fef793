// What a host developer would otherwise hold a catalogue in, over the same definitions and keys:
// each peer maps designator text to the same std::shared_ptr<TokenDefinition> objects the
// library hands out, and its lookup returns a copy of that pointer, as the library's must.
//
// Every contender of a lookup benchmark is called alike: one out-of-line, non-virtual call from
// the benchmark loop. Each peer's Find is defined out of line in Peers.cpp, never inlined, and
// flattened (all that its find calls inline in it, as the library's one call holds its whole
// probe); the
// benchmarks call it on the peer's own type (VisitPeer), never through the base. The library's
// FindTokenDefinition is likewise one out-of-line call into the library (the manager's FindEntry)
// with the copy of the found pointer around it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(HDIP_BENCH_GLIB)
#include <glib.h>
#endif
#if defined(HDIP_BENCH_ABSL)
#include "absl/container/flat_hash_map.h"
#endif

#include "catalogue/TokenDefinition.h"
#include "contracts/host/ITokenManager.h"
#include "contracts/sequence/IEnumerableOf.h"

namespace bench {

using Definition = std::shared_ptr<Halvik::Dorrant::IP::TokenDefinition>;

// What every peer shares; its lookup is no member here, so that no benchmark can call it virtually.
class Peer {
  public:
    virtual ~Peer() = default;
    virtual const char* Name() const noexcept = 0;
};

inline constexpr std::size_t kPeerCount = 4;

// The host interface's own cost: an ITokenManager that finds nothing, defined out of line and
// called as a host calls a manager (its argument made from a std::string, through a reference),
// that hands back a fixed answer. What a lookup through the interface costs beyond this is the
// lookup's.
class InterfaceFloor final : public Halvik::Dorrant::IP::ITokenManager {
  public:
    // Answers every lookup with answer (empty for the misses' floor).
    explicit InterfaceFloor(std::shared_ptr<Halvik::Dorrant::IP::ITokenDefinition> answer)
        : mAnswer(std::move(answer)) {}
    std::shared_ptr<Halvik::Dorrant::IP::ITokenDefinition> FindDefinition(
        std::optional<std::string_view> designator) override;

  private:
    std::shared_ptr<Halvik::Dorrant::IP::ITokenDefinition> mAnswer;
};

// The hash of std::unordered_map's transparent lookups. Not noexcept: a noexcept hasher makes
// libstdc++ stop caching hash codes in its nodes.
struct TransparentHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>()(text);
    }
};

// Peer 0: a std::string made from the key for every lookup.
class StdMapMadeString final : public Peer {
  public:
    explicit StdMapMadeString(const std::vector<Definition>& definitions);
    const char* Name() const noexcept override;
    [[gnu::noinline, gnu::flatten]] Definition Find(std::string_view key) const;

  private:
    std::unordered_map<std::string, Definition> mMap;
};

// Peer 1: the same map with a transparent hash, looked up by the view itself.
class StdMapTransparent final : public Peer {
  public:
    explicit StdMapTransparent(const std::vector<Definition>& definitions);
    const char* Name() const noexcept override;
    [[gnu::noinline, gnu::flatten]] Definition Find(std::string_view key) const;

  private:
    std::unordered_map<std::string, Definition, TransparentHash, std::equal_to<>> mMap;
};

#if defined(HDIP_BENCH_GLIB)
// Peer 2: GHashTable with g_str_hash over the definitions' own texts, as a registry would.
class GlibTable final : public Peer {
  public:
    explicit GlibTable(const std::vector<Definition>& definitions);
    GlibTable(const GlibTable&) = delete;
    GlibTable& operator=(const GlibTable&) = delete;
    ~GlibTable() override;
    const char* Name() const noexcept override;
    // REQUIRES: key is NUL-terminated (GHashTable needs it).
    [[gnu::noinline, gnu::flatten]] Definition Find(std::string_view key) const;

  private:
    GHashTable* mTable;
    std::vector<Definition> mValues;
};
#endif

#if defined(HDIP_BENCH_ABSL)
// Peer 3: abseil's flat_hash_map keyed by std::string with abseil's own hash (which takes a
// std::string_view lookup without making a string), looked up by the view.
class AbslFlatMap final : public Peer {
  public:
    explicit AbslFlatMap(const std::vector<Definition>& definitions);
    const char* Name() const noexcept override;
    [[gnu::noinline, gnu::flatten]] Definition Find(std::string_view key) const;

  private:
    absl::flat_hash_map<std::string, Definition> mMap;
};
#endif

#if defined(HDIP_BENCH_ABSL)
// The host interface over peer 3: the same flat_hash_map behind an ITokenManager, called as a
// host calls the library's manager (through a reference, with the interface's own overloads).
class AbslInterface final : public Halvik::Dorrant::IP::ITokenManager {
  public:
    explicit AbslInterface(const std::vector<Definition>& definitions);
    std::shared_ptr<Halvik::Dorrant::IP::ITokenDefinition> FindDefinition(
        std::optional<std::string_view> designator) override;

  private:
    absl::flat_hash_map<std::string, Definition> mMap;
};
#endif

// The host's sequence protocol over a std::vector of the same definitions: an IEnumerableOf whose
// enumerator steps an index. Its classes live in Peers.cpp, out of the benchmark's sight, so that
// GetEnumerator, MoveNext and Current are virtual calls from the benchmark loop, as the library's
// are (seen, the compiler inlines them behind a check of the vtable). The sequence reads list,
// which must outlive it.
std::shared_ptr<Halvik::Dorrant::IP::IEnumerableOf<Halvik::Dorrant::IP::TokenDefinition>>
MakeVectorSequence(const std::vector<Definition>& list);

// Builds peer `which` (0 to kPeerCount - 1) over definitions, each keyed by its Designator; null
// for a peer whose library was not found at configure time (2: glib, 3: abseil).
std::unique_ptr<Peer> MakePeer(std::size_t which, const std::vector<Definition>& definitions);

// Calls visit with peer as its own type, peer being what MakePeer(which, ...) made, so that the
// lookups visit makes are direct calls.
template <class Visit>
void VisitPeer(std::size_t which, const Peer& peer, Visit&& visit) {
    switch (which) {
        case 0:
            visit(static_cast<const StdMapMadeString&>(peer));
            break;
        case 1:
            visit(static_cast<const StdMapTransparent&>(peer));
            break;
#if defined(HDIP_BENCH_GLIB)
        case 2:
            visit(static_cast<const GlibTable&>(peer));
            break;
#endif
#if defined(HDIP_BENCH_ABSL)
        case 3:
            visit(static_cast<const AbslFlatMap&>(peer));
            break;
#endif
        default:
            break;
    }
}

}  // namespace bench
