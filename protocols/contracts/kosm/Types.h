// The native network model's result and code types.
//
// These are the plain 32-bit codes that cross the boundary between the library and the native
// network-model library. They carry no behaviour; the mappings to the library's own enumerations
// live in catalogue/TokenDefinition.h and values/TokenValueDefinition.h.
#pragma once

#include <cstdint>

namespace KOSM {

// Result of every native operation: 0 is success, any other value is failure. No particular
// failure value is ever tested.
using VResult = std::int32_t;

// Native token type: 1 protocol, 2 protocol field, 3 socket property, 4 packet type. Other
// values may reach the model unchanged; what it does with them is the model's business.
using VTokenType = std::int32_t;

// Native display-format code; 0 to 8 are known.
using VTokenFormat = std::int32_t;

inline constexpr VResult kSuccess = 0;

inline constexpr VTokenType kProtocolType = 1;
inline constexpr VTokenType kProtocolFieldType = 2;
inline constexpr VTokenType kSocketPropertyType = 3;
inline constexpr VTokenType kPacketTypeType = 4;

// Capacity of the text buffer that the library hands to every native text read.
inline constexpr std::uint32_t kTextCapacity = 200;

}  // namespace KOSM
