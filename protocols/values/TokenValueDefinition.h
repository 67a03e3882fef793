// TokenValueDefinition: one named value of a token's value table, with its display format and
// its value as a signed 32-bit integer.
//
// Built from one native VValueDefinition record, which is read only while the constructor runs
// and never kept: the definition copies the designator text and at most four value bytes.
// Immutable afterwards; may be read from any thread. Shared through std::shared_ptr by the lists
// that hold it and their callers. Nothing is thrown of its own (std::bad_alloc when memory runs
// out copying the designator).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ProtocolsExport.h"
#include "contracts/Lifetime.h"
#include "contracts/host/TokenFormat.h"
#include "contracts/kosm/VValueDefinition.h"

namespace Halvik::Dorrant::IP {

class HDIP_PROTOCOLS_EXPORT TokenValueDefinition {
  public:
    // Reads valueDefinition, which may be null (the definition then has no designator, format 3
    // and value 0):
    // - Designator: the record's text up to its NUL, of any length; the empty text when the
    //   record has no text pointer. So a definition built from a record always has a designator.
    // - Format: native codes 1 to 8 give 4, 5, 6, 7, 8, 9, 2, 1; every other code gives 3.
    // - ValueAsInt: the valueSize bytes at valueData, least significant first, zero-extended to
    //   32 bits (only a 4-byte value can be negative); 0 when valueSize is 0 or more than 4, or
    //   when valueData is null. valueData need not be aligned.
    explicit TokenValueDefinition(const KOSM::VValueDefinition* valueDefinition);

    // Copyable and assignable; a move is a copy, so that a moved-from definition, and one moved
    // onto itself, answers as before (a definition never changes of its own).
    TokenValueDefinition(const TokenValueDefinition&) = default;
    TokenValueDefinition& operator=(const TokenValueDefinition&) = default;
    ~TokenValueDefinition() = default;

    const std::optional<std::string>& Designator() const noexcept HDIP_LIFETIMEBOUND {
        return mDesignator;
    }
    TokenFormat Format() const noexcept { return mFormat; }
    std::int32_t ValueAsInt() const noexcept { return mValueAsInt; }

  private:
    std::optional<std::string> mDesignator;
    TokenFormat mFormat = TokenFormat::Default;
    std::int32_t mValueAsInt = 0;
};

}  // namespace Halvik::Dorrant::IP
