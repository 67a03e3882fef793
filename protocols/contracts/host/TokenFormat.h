// The host's enumeration of token display formats.
//
// The library only stores and returns these values and never compares them; hosts rely on the
// numbers. The names are this library's own reading of the native codes that produce them.
#pragma once

#include <cstdint>

#include "contracts/StandardLibraryCheck.h"

namespace Halvik::Dorrant::IP {

enum class TokenFormat : std::int32_t {
    Unknown = 0,             // a native token format code outside 0 to 8
    Boolean = 1,             // native code 8
    Bytes = 2,               // native code 7
    Default = 3,             // native code 0, and the format of a token with no native source
    Decimal = 4,             // native code 1
    Hexadecimal = 5,         // native code 2
    Octal = 6,               // native code 3
    DecimalHexadecimal = 7,  // native code 4
    HexadecimalDecimal = 8,  // native code 5
    Text = 9,                // native code 6
};

}  // namespace Halvik::Dorrant::IP
