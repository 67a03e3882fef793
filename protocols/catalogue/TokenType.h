// The library's own token type: what kind of token a TokenDefinition describes.
#pragma once

#include <cstdint>

namespace Halvik::Dorrant::IP {

enum class TokenType : std::int32_t {
    Protocol = 0,
    ProtocolField = 1,
    SocketProperty = 2,
    PacketType = 3,
};

}  // namespace Halvik::Dorrant::IP
