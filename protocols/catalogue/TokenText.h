// The names of token types and display formats, and a value printed as its format prints it: one
// spelling for every host of the library (tokencat's tables, tokencat serve's JSON, the filter
// analyser's completion).
//
//   TypeName(TokenType::SocketProperty)          // "socket_property"
//   FormatName(TokenFormat::DecimalHexadecimal)  // "decimal_hexadecimal"
//   ValueText(2048, TokenFormat::Hexadecimal)    // "0x800"
//   ValueText(-1, TokenFormat::Hexadecimal)      // "0xffffffff": a non-decimal format is unsigned
//
// Names are lower-case ASCII words joined by '_', so that they stand as they are in JSON, TSV and
// a URL. A code outside the enumerations is named "unknown".
//
// Ownership and threading: the names are static strings; every function may be called from any
// thread. Failures: none is thrown but std::bad_alloc from ValueText.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ProtocolsExport.h"
#include "catalogue/TokenType.h"
#include "contracts/host/TokenFormat.h"

namespace Halvik::Dorrant::IP {

// "protocol", "field", "socket_property", "packet_type".
HDIP_PROTOCOLS_EXPORT std::string_view TypeName(TokenType type) noexcept;

// "unknown", "boolean", "bytes", "default", "decimal", "hexadecimal", "octal",
// "decimal_hexadecimal", "hexadecimal_decimal", "text".
HDIP_PROTOCOLS_EXPORT std::string_view FormatName(TokenFormat format) noexcept;

// A 32-bit value as a field of that format prints it: hexadecimal "0xbcb1a6ac" and octal "017"
// (and "0") from its 32 bits unsigned, "12 (0xc)" and "0xc (12)" for the two mixed formats (the
// decimal part signed), and the signed value for every other format.
HDIP_PROTOCOLS_EXPORT std::string ValueText(std::int32_t value, TokenFormat format);

}  // namespace Halvik::Dorrant::IP
