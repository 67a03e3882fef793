#include "catalogue/TokenManager.h"

#include <cstdint>

#include "internal/CacheListing.h"
#include "internal/NullNetworkModel.h"

namespace Halvik::Dorrant::IP {

namespace {

bool HasExactlyTwoParts(std::string_view designator) noexcept {
    const auto first = designator.find('.');
    return first != std::string_view::npos &&
           designator.find('.', first + 1) == std::string_view::npos;
}

}  // namespace

TokenManager::TokenManager(KOSM::INetworkModel* networkModel) noexcept
    : mNetworkModel(networkModel) {}

TokenManager::~TokenManager() = default;

std::shared_ptr<ITokenDefinition> TokenManager::FindDefinition(
    std::optional<std::string_view> designator) {
    return FindTokenDefinition(designator);
}

std::shared_ptr<TokenDefinition> TokenManager::FindPresent(std::string_view designator) {
    const std::uint64_t hash = DesignatorMap::Hash(designator);
    if (const auto* found = ReloadDefinitions().Find(designator, hash)) return *found;
    if (HasExactlyTwoParts(designator)) return nullptr;
    if (const auto* found = ReloadProtocols().Find(designator, hash)) return *found;
    return nullptr;
}

std::shared_ptr<TokenDefinition> TokenManager::FindPresentProtocol(
    std::string_view protocolDesignator) {
    if (const auto* found = ReloadProtocols().Find(protocolDesignator)) return *found;
    return nullptr;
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
