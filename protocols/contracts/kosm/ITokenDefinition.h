// A native token definition: one protocol, protocol field, socket property or packet type as
// the native network model describes it.
//
// Owned by the model. A pointer obtained from an iterator is valid only until the next call on
// that iterator; a pointer obtained from GetProtocol only as long as the definition that gave it.
// Nobody releases or deletes a native definition, so the destructor is protected and not
// virtual, and the operations keep the model's slot order (Reserved slots are never called).
#pragma once

#include <cstdint>

#include "contracts/kosm/Types.h"

namespace KOSM {

class ITokenDefinition {
  public:
    virtual VResult Reserved0() = 0;

    // Writes the definition's designator as NUL-terminated 8-bit text into buffer, which holds
    // capacity bytes. On failure the buffer's contents mean nothing.
    virtual VResult GetDesignator(std::uint32_t capacity, char* buffer) = 0;

    // Writes the native token type code into *type.
    virtual VResult GetType(VTokenType* type) = 0;

    // Writes the native display-format code into *format.
    virtual VResult GetFormat(VTokenFormat* format) = 0;

    virtual VResult Reserved4() = 0;

    // Writes the display name like GetDesignator.
    virtual VResult GetDisplayName(std::uint32_t capacity, char* buffer) = 0;

    virtual VResult Reserved6() = 0;
    virtual VResult Reserved7() = 0;

    // On success stores the definition of the token's protocol in *protocol (possibly null).
    virtual VResult GetProtocol(ITokenDefinition** protocol) = 0;

  protected:
    ITokenDefinition() = default;
    ITokenDefinition(const ITokenDefinition&) = default;
    ITokenDefinition& operator=(const ITokenDefinition&) = default;
    ~ITokenDefinition() = default;
};

}  // namespace KOSM
