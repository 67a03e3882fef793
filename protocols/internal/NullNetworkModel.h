// A network model with nothing in it: every request fails and writes nothing. It stands in for
// the model of a manager created without one, so that GetNetworkModel always has an object to
// refer to. Stateless, so one instance serves every thread for the life of the process.
#pragma once

#include "contracts/kosm/INetworkModel.h"

namespace Halvik::Dorrant::IP::internal {

class NullNetworkModel final : public KOSM::INetworkModel {
  public:
    static constexpr KOSM::VResult kFailure = 1;

    static NullNetworkModel& Instance() noexcept;

    KOSM::VResult Reserved0() override { return kFailure; }
    KOSM::VResult Reserved1() override { return kFailure; }
    KOSM::VResult CreateDefinitionIterator(std::uint32_t, KOSM::VTokenType,
                                           KOSM::IDefinitionIterator**) override {
        return kFailure;
    }
    KOSM::VResult ReleaseDefinitionIterator(KOSM::IDefinitionIterator*) override {
        return kFailure;
    }
};

}  // namespace Halvik::Dorrant::IP::internal
