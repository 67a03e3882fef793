// TokenDefinitionEnumerable: the lazy, uncached road through a model's definitions of any one
// native token type (protocols, protocol fields, socket properties, packet types, or a code the
// model alone knows).
//
//   TokenDefinitionEnumerable socketProperties(model, KOSM::kSocketPropertyType);
//   for (const auto& property : socketProperties) { ... }
//
// Every GetEnumerator call starts an independent walk with a native iterator of its own, created
// at that call. Nothing is deduplicated; field designators stay unqualified. The enumerable only
// stores the model and the type and makes no native call itself.
//
// Lifetime: the model must outlive the enumerable and every enumerator taken from it. Threading:
// the enumerable may hand out enumerators from any thread; each enumerator is used from one.
#pragma once

#include <memory>

#include "ProtocolsExport.h"
#include "catalogue/TokenDefinition.h"
#include "catalogue/TokenDefinitionEnumerator.h"
#include "contracts/kosm/INetworkModel.h"
#include "contracts/kosm/Types.h"
#include "contracts/sequence/IEnumerableOf.h"

namespace Halvik::Dorrant::IP {

class HDIP_PROTOCOLS_EXPORT TokenDefinitionEnumerable : public IEnumerableOf<TokenDefinition> {
  public:
    TokenDefinitionEnumerable(KOSM::INetworkModel* networkModel, KOSM::VTokenType type) noexcept
        : mNetworkModel(networkModel), mTokenType(type) {}

    // A new TokenDefinitionEnumerator over the model and type.
    std::unique_ptr<IEnumeratorOf<TokenDefinition>> GetEnumerator() override;

    // The same as GetEnumerator, as the untyped form.
    std::unique_ptr<IEnumerator> GetEnumerator2() override;

  private:
    KOSM::INetworkModel* mNetworkModel;
    KOSM::VTokenType mTokenType;
};

}  // namespace Halvik::Dorrant::IP
