// The host's lookup of token definitions by designator.
//
// Implemented by TokenManager. Returns shared definitions, or an empty pointer when nothing is
// found; never throws of its own.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "contracts/host/ITokenDefinition.h"

namespace Halvik::Dorrant::IP {

class ITokenManager {
  public:
    // The definition named by designator, or empty. An absent designator finds nothing.
    virtual std::shared_ptr<ITokenDefinition> FindDefinition(
        std::optional<std::string_view> designator) = 0;

  protected:
    ITokenManager() = default;
    ITokenManager(const ITokenManager&) = default;
    ITokenManager& operator=(const ITokenManager&) = default;
    ~ITokenManager() = default;
};

}  // namespace Halvik::Dorrant::IP
