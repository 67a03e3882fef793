#include "values/VValueTableConsumer.h"

#include <new>

using Halvik::Dorrant::IP::TokenValueDefinition;

VValueTableConsumer::VValueTableConsumer() : mValueDefinitions(std::make_shared<ValueList>()) {}

KOSM::VResult VValueTableConsumer::AddValueDefinition(KOSM::VValueDefinition* definition) noexcept {
    if (!definition) return KOSM::kSuccess;
    try {
        auto value = std::make_shared<TokenValueDefinition>(definition);
        mValueDefinitions->push_back(
            std::move(value));  // strong guarantee: list unchanged on throw
    } catch (...) {             // std::bad_alloc: nothing else can come out of these two steps
        return kOutOfMemory;
    }
    return KOSM::kSuccess;
}
