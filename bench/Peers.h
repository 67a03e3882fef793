// What a host developer would otherwise hold a catalogue in, over the same definitions and keys:
// each peer maps designator text to the same std::shared_ptr<TokenDefinition> objects the
// library hands out, and its lookup returns a copy of that pointer, as the library's must.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/TokenDefinition.h"
#include "contracts/host/ITokenManager.h"

namespace bench {

using Definition = std::shared_ptr<Halvik::Dorrant::IP::TokenDefinition>;

class Peer {
  public:
    virtual ~Peer() = default;
    virtual const char* Name() const noexcept = 0;
    // The definition under key, or empty. REQUIRES: key is NUL-terminated (GHashTable needs it).
    virtual Definition Find(std::string_view key) const = 0;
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

// Builds peer `which` (0 to kPeerCount - 1) over definitions, each keyed by its Designator; null
// for a peer whose library was not found at configure time (2: glib, 3: abseil).
std::unique_ptr<Peer> MakePeer(std::size_t which, const std::vector<Definition>& definitions);

}  // namespace bench
