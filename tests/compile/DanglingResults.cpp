// Compiled, never run: each result below is kept past the end of the temporary it refers into.
// clang must warn about every one (-Wdangling); the library marks them HDIP_LIFETIMEBOUND.
#include <span>

#include "catalogue/DesignatorMap.h"
#include "catalogue/TokenDefinition.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenManager.h"
#include "values/TokenValueDefinition.h"

using namespace Halvik::Dorrant::IP;

struct DerivedManager : TokenManager {
    using TokenManager::ReloadDefinitions;
    using TokenManager::ReloadProtocols;
    using TokenManager::TokenManager;
};

std::size_t Dangling(KOSM::ITokenDefinition* native) {
    const auto& designator = TokenDefinition(nullptr, native).Designator();
    const auto& displayName = TokenDefinition(nullptr, native).DisplayName();
    const auto& scope = TokenDefinition(nullptr, native).Scope();
    const auto& value = TokenValueDefinition(nullptr).Designator();
    const auto& protocols = DerivedManager(nullptr).ReloadProtocols();
    const auto& definitions = DerivedManager(nullptr).ReloadDefinitions();
    std::span<const std::shared_ptr<TokenDefinition>> span =
        TokenDefinitionEnumerable(nullptr, 1).Contiguous();
    return designator->size() + displayName->size() + (scope ? 1 : 0) + value->size() +
           protocols.Size() + definitions.Size() + span.size();
}
