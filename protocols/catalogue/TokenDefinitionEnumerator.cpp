/*
 * Walks a model's native definitions of one token type, building a fresh TokenDefinition whenever
 * the current element is read. The enumerable's two factory methods each start a separate walk.
 * The raw iterator pointer also serves as the state: it is null when creation failed, after a move
 * and after Dispose, and Current and MoveNext test it before touching the iterator.
 */
#include "catalogue/TokenDefinitionEnumerator.h"

#include <utility>

#include "catalogue/TokenDefinitionEnumerable.h"
#include "internal/DefinitionIteratorGuard.h"
#include "internal/MakeShared.h"
#include "internal/NativeCall.h"

namespace Halvik::Dorrant::IP {

TokenDefinitionEnumerator::TokenDefinitionEnumerator(KOSM::INetworkModel* networkModel,
                                                     KOSM::VTokenType type)
    : mNetworkModel(networkModel),
      mIterator(internal::DefinitionIteratorGuard::Create(networkModel, type).Take()) {}

TokenDefinitionEnumerator::TokenDefinitionEnumerator(TokenDefinitionEnumerator&& other) noexcept
    : mNetworkModel(other.mNetworkModel), mIterator(std::exchange(other.mIterator, nullptr)) {}

TokenDefinitionEnumerator& TokenDefinitionEnumerator::operator=(
    TokenDefinitionEnumerator&& other) noexcept {
    if (this != &other) {
        // The old iterator must go back while mNetworkModel still names the model that created it,
        // so this comes before both members are overwritten.
        Dispose();
        mNetworkModel = other.mNetworkModel;
        mIterator = std::exchange(other.mIterator, nullptr);
    }
    return *this;
}

TokenDefinitionEnumerator::~TokenDefinitionEnumerator() {
    Dispose();
}

std::shared_ptr<TokenDefinition> TokenDefinitionEnumerator::Current() {
    if (!mIterator) return nullptr;
    KOSM::ITokenDefinition* native = nullptr;
    if (mIterator->GetCurrent(&native) != KOSM::kSuccess) return nullptr;
    return internal::MakeShared<TokenDefinition>(nullptr, native);
}

bool TokenDefinitionEnumerator::MoveNext() {
    return mIterator && mIterator->Next() == KOSM::kSuccess;
}

void TokenDefinitionEnumerator::Reset() {}

void TokenDefinitionEnumerator::Dispose() {
    // The member is emptied before the guard takes the iterator, so a second call, or the
    // destructor after an explicit Dispose, passes null and cannot hand it back twice.
    internal::DefinitionIteratorGuard(mNetworkModel, std::exchange(mIterator, nullptr)).Release();
}

std::unique_ptr<IEnumeratorOf<TokenDefinition>> TokenDefinitionEnumerable::GetEnumerator() {
    return std::make_unique<TokenDefinitionEnumerator>(mNetworkModel, mTokenType);
}

std::unique_ptr<IEnumerator> TokenDefinitionEnumerable::GetEnumerator2() {
    return GetEnumerator();
}

}  // namespace Halvik::Dorrant::IP
