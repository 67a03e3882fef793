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
// holds the protocols' keys too, has ruled the text out). The definitions cache's probe is
// inline in both lookups, so that the host interface's call makes no further one on its way;
// the protocol cache's part (other), which few lookups reach, is a call of its own.
template <class Other>
[[gnu::always_inline]] inline const Entry* LookUp(const DesignatorMap& definitions,
                                                  std::string_view designator, Other&& other) {
    const std::uint64_t hash = internal::HashDesignator(designator);
    bool filtered = false;
    if (const auto* found = Probe::Find(definitions, designator, hash, &filtered)) return found;
    // The definitions' filter also holds the protocols' keys: what it stops is in neither cache.
    if (filtered && definitions.FilterCoversOthers()) return nullptr;
    return other(designator, hash);
}

}  // namespace

TokenManager::TokenManager(KOSM::INetworkModel* networkModel) noexcept
    : mNetworkModel(networkModel) {}

TokenManager::~TokenManager() = default;

// The result is copied straight from the cache entry into the caller's return slot.
std::shared_ptr<ITokenDefinition> TokenManager::FindDefinition(
    std::optional<std::string_view> designator) {
    if (designator) {
        const auto other = [this](std::string_view text, std::uint64_t hash) {
            return FindOtherEntry(text, hash);
        };
        if (const auto* found = LookUp(ReloadDefinitions(), *designator, other)) return *found;
    }
    return nullptr;
}

const Entry* TokenManager::FindEntry(std::string_view designator) const {
    const auto other = [this](std::string_view text, std::uint64_t hash) {
        return FindOtherEntry(text, hash);
    };
    return LookUp(ReloadDefinitions(), designator, other);
}

[[gnu::noinline]] const Entry* TokenManager::FindOtherEntry(std::string_view designator,
                                                            std::uint64_t hash) const {
    const auto* protocol = Probe::Find(ReloadProtocols(), designator, hash);
    return protocol && HasExactlyTwoParts(designator) ? nullptr : protocol;
}

const std::shared_ptr<TokenDefinition>* TokenManager::FindProtocolEntry(
    std::string_view protocolDesignator) const {
    return Probe::Find(ReloadProtocols(), protocolDesignator,
                       internal::HashDesignator(protocolDesignator));
}

std::shared_ptr<IEnumerableOf<TokenDefinition>> TokenManager::Definitions() const {
    ReloadDefinitions();
    return mCachedDefinitions;
}

std::shared_ptr<IEnumerableOf<TokenDefinition>> TokenManager::Protocols() const {
    ReloadProtocols();
    return mCachedProtocolDefinitions;
}

KOSM::INetworkModel& TokenManager::GetNetworkModel() const noexcept {
    return mNetworkModel ? *mNetworkModel : internal::NullNetworkModel::Instance();
}

// Under the lock a cache that exists is either complete or being filled by this very thread (a
// re-entrant request): another thread's walk holds the lock until its cache is complete or, after
// a failure, absent again.
[[gnu::noinline]] const DesignatorMap& TokenManager::FillProtocols() const {
    const std::lock_guard lock(mFilling);
    if (mCachedProtocolDefinitions) return mCachedProtocolDefinitions->Map();
    return Walk(mCachedProtocolDefinitions, mCompleteProtocols, KOSM::kProtocolType);
}

[[gnu::noinline]] const DesignatorMap& TokenManager::FillDefinitions() const {
    ReloadProtocols();
    const std::lock_guard lock(mFilling);
    if (mCachedDefinitions) return mCachedDefinitions->Map();
    return Walk(mCachedDefinitions, mCompleteDefinitions, KOSM::kProtocolFieldType);
}

}  // namespace Halvik::Dorrant::IP
