#include "catalogue/TokenManager.h"

#include <algorithm>

#include "internal/NullNetworkModel.h"
#include "internal/SharedListSequence.h"

namespace Halvik::Dorrant::IP {

namespace {

using CacheView = internal::SharedListSequence<TokenDefinition, DesignatorMap>;

bool HasExactlyTwoParts(std::string_view designator) noexcept {
    return std::count(designator.begin(), designator.end(), '.') == 1;
}

}  // namespace

TokenManager::TokenManager(KOSM::INetworkModel* networkModel) noexcept
    : mNetworkModel(networkModel) {}

TokenManager::~TokenManager() = default;

std::shared_ptr<ITokenDefinition> TokenManager::FindDefinition(
    std::optional<std::string_view> designator) {
    return FindTokenDefinition(designator);
}

std::shared_ptr<TokenDefinition> TokenManager::FindTokenDefinition(
    std::optional<std::string_view> designator) {
    if (!designator) return nullptr;
    if (const auto* found = ReloadDefinitions().Find(*designator)) return *found;
    if (HasExactlyTwoParts(*designator)) return nullptr;
    return FindProtocolDefinition(designator);
}

std::shared_ptr<TokenDefinition> TokenManager::FindProtocolDefinition(
    std::optional<std::string_view> protocolDesignator) {
    if (!protocolDesignator) return nullptr;
    if (const auto* found = ReloadProtocols().Find(*protocolDesignator)) return *found;
    return nullptr;
}

std::shared_ptr<IEnumerableOf<TokenDefinition>> TokenManager::Definitions() {
    ReloadDefinitions();
    return std::make_shared<CacheView>(mCachedDefinitions);
}

std::shared_ptr<IEnumerableOf<TokenDefinition>> TokenManager::Protocols() {
    ReloadProtocols();
    return std::make_shared<CacheView>(mCachedProtocolDefinitions);
}

KOSM::INetworkModel& TokenManager::GetNetworkModel() noexcept {
    return mNetworkModel ? *mNetworkModel : internal::NullNetworkModel::Instance();
}

const DesignatorMap& TokenManager::ReloadProtocols() {
    if (mCachedProtocolDefinitions) return *mCachedProtocolDefinitions;
    return *Walk(mCachedProtocolDefinitions, KOSM::kProtocolType);
}

const DesignatorMap& TokenManager::ReloadDefinitions() {
    ReloadProtocols();
    if (mCachedDefinitions) return *mCachedDefinitions;
    return *Walk(mCachedDefinitions, KOSM::kProtocolFieldType);
}

}  // namespace Halvik::Dorrant::IP
