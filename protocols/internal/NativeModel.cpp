/*
 * Supplies two things to users of a native model: the shared null model, made on first use, and a
 * guard that pairs a definition iterator with the model that made it.
 */
#include "internal/DefinitionIteratorGuard.h"
#include "internal/NativeCall.h"
#include "internal/NullNetworkModel.h"

namespace Halvik::Dorrant::IP::internal {

NullNetworkModel& NullNetworkModel::Instance() noexcept {
    // A function-local static: the language makes its first construction thread-safe.
    static NullNetworkModel instance;
    return instance;
}

DefinitionIteratorGuard DefinitionIteratorGuard::Create(KOSM::INetworkModel* model,
                                                        KOSM::VTokenType type) {
    if (!model) return {};
    auto* iterator = FetchPointer<KOSM::IDefinitionIterator>([&](KOSM::IDefinitionIterator** out) {
        return model->CreateDefinitionIterator(0, type, out);
    });
    return {model, iterator};
}

}  // namespace Halvik::Dorrant::IP::internal
