// The host's read-only view of one token definition (not KOSM::ITokenDefinition, the native
// record it is built from).
//
// Implemented by TokenDefinition. Objects behind this interface are immutable and may be read
// from any thread. Absent text (std::nullopt) is distinct from empty text ("").
#pragma once

#include <optional>
#include <string>

#include "contracts/StandardLibraryCheck.h"

namespace Halvik::Dorrant::IP {

class ITokenDefinition {
  public:
    // The designator that names the token, or absent.
    virtual const std::optional<std::string>& Designator() const = 0;

    // The name for display, or absent.
    virtual const std::optional<std::string>& DisplayName() const = 0;

  protected:
    ITokenDefinition() = default;
    ITokenDefinition(const ITokenDefinition&) = default;
    ITokenDefinition& operator=(const ITokenDefinition&) = default;
    ~ITokenDefinition() = default;
};

}  // namespace Halvik::Dorrant::IP
