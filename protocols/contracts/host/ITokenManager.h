// The host's lookup of token definitions by designator.
//
// Implemented by TokenManager. Returns shared definitions, or an empty pointer when nothing is
// found; never throws of its own.
//
// The one virtual lookup takes an optional view. A NUL-terminated text (a string literal, a
// const char* that may be null) takes the inline overload below, which makes a null pointer an
// absent designator rather than measure it; it is no virtual function, so the interface's
// table of virtual functions is the host's as ever. A class that implements the interface and
// declares its own FindDefinition hides that overload in calls on the class itself: declare
// `using ITokenManager::FindDefinition;` there, or call through ITokenManager&.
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

    // The same for a NUL-terminated text; a null pointer is an absent designator (nothing found).
    std::shared_ptr<ITokenDefinition> FindDefinition(const char* designator) {
        return FindDefinition(designator ? std::optional<std::string_view>(designator)
                                         : std::optional<std::string_view>());
    }

  protected:
    ITokenManager() = default;
    ITokenManager(const ITokenManager&) = default;
    ITokenManager& operator=(const ITokenManager&) = default;
    ~ITokenManager() = default;
};

}  // namespace Halvik::Dorrant::IP
