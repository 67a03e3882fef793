// FieldType: a field's fundamental type as the analyser's registry holds it (its FT_ type), which
// the filter analysis checks operators and literals against when the host tells it (FieldFacts).
//
//   FieldTypeNamed("FT_UINT16")           // FieldType::UInt16 (the spelling of `tshark -G fields`)
//   FieldTypeNamed("uint16")              // FieldType::UInt16 (the short name)
//   FieldTypeName(FieldType::IPv4)        // "ipv4"
//   FieldTypeBits(FieldType::UInt24)      // 24
//
// A type the host does not tell, or one this library does not know, is Unknown: the analysis then
// checks the field by its display format alone, as it does without types.
//
// Ownership and threading: names are static strings; every function may be called from any
// thread. Failures: none (an unknown name gives Unknown).
#pragma once

#include <cstdint>
#include <string_view>

#include "ProtocolsExport.h"
#include "contracts/StandardLibraryCheck.h"

namespace Halvik::Dorrant::IP {

enum class FieldType : std::uint8_t {
    Unknown,
    None,  // a label without a value: it can only be present
    Protocol,
    Boolean,
    Char,  // an 8-bit character
    UInt8,
    UInt16,
    UInt24,
    UInt32,
    UInt40,
    UInt48,
    UInt56,
    UInt64,
    Int8,
    Int16,
    Int24,
    Int32,
    Int40,
    Int48,
    Int56,
    Int64,
    Ieee11073SFloat,
    Ieee11073Float,
    Float,
    Double,
    AbsoluteTime,
    RelativeTime,
    String,
    StringZ,
    UIntString,
    StringZPad,
    StringZTrunc,
    Ether,  // an Ethernet address: 6 bytes
    Bytes,
    UIntBytes,
    IPv4,
    IPv6,
    IPXNet,
    FrameNumber,
    Guid,
    Oid,
    Eui64,
    AX25,
    Vines,
    RelativeOid,
    SystemId,
    FcWwn,
};

// The type of name: an analyser's FT_ name ("FT_IPv4", letter case as printed) or a short name
// of FieldTypeName ("ipv4"); Unknown for any other text.
HDIP_PROTOCOLS_EXPORT FieldType FieldTypeNamed(std::string_view name) noexcept;

// The short name: "uint16", "ipv4", "string", "absolute_time", ...; "unknown" for Unknown or a
// code outside the enumeration.
HDIP_PROTOCOLS_EXPORT std::string_view FieldTypeName(FieldType type) noexcept;

// The width in bits of an integer type (Char 8, FrameNumber 32, UInt24 24, Int64 64), else 0.
HDIP_PROTOCOLS_EXPORT unsigned FieldTypeBits(FieldType type) noexcept;

// Whether the type is a signed integer (Int8 ... Int64).
HDIP_PROTOCOLS_EXPORT bool FieldTypeSigned(FieldType type) noexcept;

}  // namespace Halvik::Dorrant::IP
