#include "filter/FieldType.h"

#include <array>
#include <cstddef>

namespace Halvik::Dorrant::IP {

namespace {

struct TypeNames {
    FieldType type;
    std::string_view name;      // the short name
    std::string_view analyser;  // the FT_ name
};

constexpr std::array<TypeNames, 46> kTypes = {{
    {FieldType::None, "none", "FT_NONE"},
    {FieldType::Protocol, "protocol", "FT_PROTOCOL"},
    {FieldType::Boolean, "boolean", "FT_BOOLEAN"},
    {FieldType::Char, "char", "FT_CHAR"},
    {FieldType::UInt8, "uint8", "FT_UINT8"},
    {FieldType::UInt16, "uint16", "FT_UINT16"},
    {FieldType::UInt24, "uint24", "FT_UINT24"},
    {FieldType::UInt32, "uint32", "FT_UINT32"},
    {FieldType::UInt40, "uint40", "FT_UINT40"},
    {FieldType::UInt48, "uint48", "FT_UINT48"},
    {FieldType::UInt56, "uint56", "FT_UINT56"},
    {FieldType::UInt64, "uint64", "FT_UINT64"},
    {FieldType::Int8, "int8", "FT_INT8"},
    {FieldType::Int16, "int16", "FT_INT16"},
    {FieldType::Int24, "int24", "FT_INT24"},
    {FieldType::Int32, "int32", "FT_INT32"},
    {FieldType::Int40, "int40", "FT_INT40"},
    {FieldType::Int48, "int48", "FT_INT48"},
    {FieldType::Int56, "int56", "FT_INT56"},
    {FieldType::Int64, "int64", "FT_INT64"},
    {FieldType::Ieee11073SFloat, "ieee_11073_sfloat", "FT_IEEE_11073_SFLOAT"},
    {FieldType::Ieee11073Float, "ieee_11073_float", "FT_IEEE_11073_FLOAT"},
    {FieldType::Float, "float", "FT_FLOAT"},
    {FieldType::Double, "double", "FT_DOUBLE"},
    {FieldType::AbsoluteTime, "absolute_time", "FT_ABSOLUTE_TIME"},
    {FieldType::RelativeTime, "relative_time", "FT_RELATIVE_TIME"},
    {FieldType::String, "string", "FT_STRING"},
    {FieldType::StringZ, "stringz", "FT_STRINGZ"},
    {FieldType::UIntString, "uint_string", "FT_UINT_STRING"},
    {FieldType::StringZPad, "stringzpad", "FT_STRINGZPAD"},
    {FieldType::StringZTrunc, "stringztrunc", "FT_STRINGZTRUNC"},
    {FieldType::Ether, "ether", "FT_ETHER"},
    {FieldType::Bytes, "bytes", "FT_BYTES"},
    {FieldType::UIntBytes, "uint_bytes", "FT_UINT_BYTES"},
    {FieldType::IPv4, "ipv4", "FT_IPv4"},
    {FieldType::IPv6, "ipv6", "FT_IPv6"},
    {FieldType::IPXNet, "ipxnet", "FT_IPXNET"},
    {FieldType::FrameNumber, "framenum", "FT_FRAMENUM"},
    {FieldType::Guid, "guid", "FT_GUID"},
    {FieldType::Oid, "oid", "FT_OID"},
    {FieldType::Eui64, "eui64", "FT_EUI64"},
    {FieldType::AX25, "ax25", "FT_AX25"},
    {FieldType::Vines, "vines", "FT_VINES"},
    {FieldType::RelativeOid, "rel_oid", "FT_REL_OID"},
    {FieldType::SystemId, "system_id", "FT_SYSTEM_ID"},
    {FieldType::FcWwn, "fcwwn", "FT_FCWWN"},
}};

}  // namespace

FieldType FieldTypeNamed(std::string_view name) noexcept {
    for (const TypeNames& names : kTypes) {
        if (name == names.name || name == names.analyser) return names.type;
    }
    return FieldType::Unknown;
}

std::string_view FieldTypeName(FieldType type) noexcept {
    for (const TypeNames& names : kTypes) {
        if (names.type == type) return names.name;
    }
    return "unknown";
}

unsigned FieldTypeBits(FieldType type) noexcept {
    switch (type) {
        case FieldType::Char:
        case FieldType::UInt8:
        case FieldType::Int8:
            return 8;
        case FieldType::UInt16:
        case FieldType::Int16:
            return 16;
        case FieldType::UInt24:
        case FieldType::Int24:
            return 24;
        case FieldType::UInt32:
        case FieldType::Int32:
        case FieldType::FrameNumber:
            return 32;
        case FieldType::UInt40:
        case FieldType::Int40:
            return 40;
        case FieldType::UInt48:
        case FieldType::Int48:
            return 48;
        case FieldType::UInt56:
        case FieldType::Int56:
            return 56;
        case FieldType::UInt64:
        case FieldType::Int64:
            return 64;
        default:
            return 0;
    }
}

bool FieldTypeSigned(FieldType type) noexcept {
    return type >= FieldType::Int8 && type <= FieldType::Int64;
}

}  // namespace Halvik::Dorrant::IP
