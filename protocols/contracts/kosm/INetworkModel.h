// The native network model: the host's catalogue of protocols and their tokens.
//
// Borrowed from the host, which owns it; it outlives every manager, enumerable and enumerator
// made over it. Never deleted through this interface.
#pragma once

#include <cstdint>

#include "contracts/kosm/IDefinitionIterator.h"
#include "contracts/kosm/Types.h"

namespace KOSM {

class INetworkModel {
  public:
    virtual VResult Reserved0() = 0;
    virtual VResult Reserved1() = 0;

    // On success stores in *iterator a new iterator over the definitions of the given type,
    // standing before the first. The library always passes selector 0.
    virtual VResult CreateDefinitionIterator(std::uint32_t selector, VTokenType type,
                                             IDefinitionIterator** iterator) = 0;

    // Takes back an iterator that CreateDefinitionIterator made. Called once per iterator; the
    // iterator is not used afterwards. The result is ignored.
    virtual VResult ReleaseDefinitionIterator(IDefinitionIterator* iterator) = 0;

  protected:
    INetworkModel() = default;
    INetworkModel(const INetworkModel&) = default;
    INetworkModel& operator=(const INetworkModel&) = default;
    ~INetworkModel() = default;
};

}  // namespace KOSM
