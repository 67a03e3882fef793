// Owns one native definition iterator and hands it back to its model exactly once: at Release
// or at destruction, whichever comes first, also when an exception unwinds.
#pragma once

#include <utility>

#include "contracts/kosm/INetworkModel.h"

namespace Halvik::Dorrant::IP::internal {

class DefinitionIteratorGuard {
  public:
    DefinitionIteratorGuard() noexcept = default;

    // REQUIRES: iterator is null, or model is not null and made iterator.
    DefinitionIteratorGuard(KOSM::INetworkModel* model,
                            KOSM::IDefinitionIterator* iterator) noexcept
        : mModel(model), mIterator(iterator) {}

    DefinitionIteratorGuard(DefinitionIteratorGuard&& other) noexcept
        : mModel(other.mModel), mIterator(std::exchange(other.mIterator, nullptr)) {}

    DefinitionIteratorGuard& operator=(DefinitionIteratorGuard&& other) noexcept {
        if (this != &other) {
            Release();
            mModel = other.mModel;
            mIterator = std::exchange(other.mIterator, nullptr);
        }
        return *this;
    }

    DefinitionIteratorGuard(const DefinitionIteratorGuard&) = delete;
    DefinitionIteratorGuard& operator=(const DefinitionIteratorGuard&) = delete;

    ~DefinitionIteratorGuard() { Release(); }

    // The iterator, or null when there is none (any more).
    KOSM::IDefinitionIterator* Get() const noexcept { return mIterator; }
    explicit operator bool() const noexcept { return mIterator != nullptr; }

    // Gives up ownership without handing the iterator back; the caller takes it over.
    KOSM::IDefinitionIterator* Take() noexcept { return std::exchange(mIterator, nullptr); }

    // Hands the iterator back now; the model's answer is ignored. Afterwards the guard is empty.
    void Release() noexcept {
        if (auto* iterator = std::exchange(mIterator, nullptr)) {
            static_cast<void>(mModel->ReleaseDefinitionIterator(iterator));
        }
    }

    // Creates an iterator over the definitions of type; an empty guard when model is null or
    // creation fails or delivers nothing.
    static DefinitionIteratorGuard Create(KOSM::INetworkModel* model, KOSM::VTokenType type);

  private:
    KOSM::INetworkModel* mModel = nullptr;
    KOSM::IDefinitionIterator* mIterator = nullptr;
};

}  // namespace Halvik::Dorrant::IP::internal
