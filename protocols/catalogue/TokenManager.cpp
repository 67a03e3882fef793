#include "catalogue/TokenManager.h"

#include <cstdint>

#include "catalogue/detail/CacheListing.h"
#include "catalogue/detail/DesignatorProbe.h"
#include "internal/DesignatorHash.h"
#include "internal/NullNetworkModel.h"

namespace Halvik::Dorrant::IP {

namespace {

using Probe = internal::DesignatorProbe;
using Entry = std::shared_ptr<TokenDefinition>;

bool HasExactlyTwoParts(std::string_view designator) noexcept {
    const auto first = designator.find('.');
    return first != std::string_view::npos &&
           designator.find('.', first + 1) == std::string_view::npos;
}

// Designators of two parts are looked up in the definitions cache only, all others in the
// definitions cache first and then in the protocol cache (unless the definitions' filter, which
// holds the protocols' keys too, has ruled the text out). The parts are counted only when the
// protocol cache holds the text, so that a miss costs no scan of it. Inline in both lookups, so
// that the host interface's call makes no further one.
template <class Protocols>
[[gnu::always_inline]] inline const Entry* LookUp(const DesignatorMap& definitions,
                                                  Protocols&& protocols,
                                                  std::string_view designator) {
    const std::uint64_t hash = internal::HashDesignator(designator);
    bool filtered = false;
    if (const auto* found = Probe::Find(definitions, designator, hash, &filtered)) return found;
    // The definitions' filter also holds the protocols' keys: what it stops is in neither cache.
    if (filtered && definitions.FilterCoversOthers()) return nullptr;
    const auto* protocol = Probe::Find(protocols(), designator, hash);
    return protocol && HasExactlyTwoParts(designator) ? nullptr : protocol;
}

}  // namespace

TokenManager::TokenManager(KOSM::INetworkModel* networkModel) noexcept
    : mNetworkModel(networkModel) {}

TokenManager::~TokenManager() = default;

// The result is copied straight from the cache entry into the caller's return slot.
std::shared_ptr<ITokenDefinition> TokenManager::FindDefinition(
    std::optional<std::string_view> designator) {
    if (designator) {
        const auto protocols = [this]() -> const DesignatorMap& { return ReloadProtocols(); };
        if (const auto* found = LookUp(ReloadDefinitions(), protocols, *designator)) return *found;
    }
    return nullptr;
}

const Entry* TokenManager::FindEntry(std::string_view designator) {
    const auto protocols = [this]() -> const DesignatorMap& { return ReloadProtocols(); };
    return LookUp(ReloadDefinitions(), protocols, designator);
}

const std::shared_ptr<TokenDefinition>* TokenManager::FindProtocolEntry(
    std::string_view protocolDesignator) {
    return Probe::Find(ReloadProtocols(), protocolDesignator,
                       internal::HashDesignator(protocolDesignator));
}

std::shared_ptr<IEnumerableOf<TokenDefinition>> TokenManager::Definitions() {
    ReloadDefinitions();
    return mCachedDefinitions;
}

std::shared_ptr<IEnumerableOf<TokenDefinition>> TokenManager::Protocols() {
    ReloadProtocols();
    return mCachedProtocolDefinitions;
}

KOSM::INetworkModel& TokenManager::GetNetworkModel() noexcept {
    return mNetworkModel ? *mNetworkModel : internal::NullNetworkModel::Instance();
}

// Under the lock a cache that exists is either complete or being filled by this very thread (a
// re-entrant request): another thread's walk holds the lock until its cache is complete or, after
// a failure, absent again.
const DesignatorMap& TokenManager::FillProtocols() {
    const std::lock_guard lock(mFilling);
    if (mCachedProtocolDefinitions) return mCachedProtocolDefinitions->Map();
    return Walk(mCachedProtocolDefinitions, mCompleteProtocols, KOSM::kProtocolType);
}

const DesignatorMap& TokenManager::FillDefinitions() {
    ReloadProtocols();
    const std::lock_guard lock(mFilling);
    if (mCachedDefinitions) return mCachedDefinitions->Map();
    return Walk(mCachedDefinitions, mCompleteDefinitions, KOSM::kProtocolFieldType);
}

}  // namespace Halvik::Dorrant::IP
