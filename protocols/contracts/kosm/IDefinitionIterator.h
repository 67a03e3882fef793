// A native iterator over the model's definitions of one token type.
//
// Created by INetworkModel::CreateDefinitionIterator, standing before the first definition, and
// handed back exactly once through INetworkModel::ReleaseDefinitionIterator; it is not used
// afterwards. One thread at a time.
#pragma once

#include "contracts/kosm/ITokenDefinition.h"
#include "contracts/kosm/Types.h"

namespace KOSM {

class IDefinitionIterator {
  public:
    // Moves to the next definition: 0 when the iterator now stands on one, non-0 at the end.
    virtual VResult Next() = 0;

    // On success stores the definition at the current position in *definition. The pointer is
    // valid until the next call on this iterator.
    virtual VResult GetCurrent(ITokenDefinition** definition) = 0;

  protected:
    IDefinitionIterator() = default;
    IDefinitionIterator(const IDefinitionIterator&) = default;
    IDefinitionIterator& operator=(const IDefinitionIterator&) = default;
    ~IDefinitionIterator() = default;
};

}  // namespace KOSM
