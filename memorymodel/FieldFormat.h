// How a protocol analyser's field description becomes native codes: the display-format code of a
// field from its type and display base, and the bytes of a value-table value.
//
// Shared by the catalogue loader (which reads the names from a `tshark -G` dump) and the live
// registry model (which reads them from libwireshark), so that both give a field the same format
// and a value the same bytes. Header only; pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contracts/kosm/Types.h"

namespace memorymodel {

// The display bases that give a field a format of their own; every other base (BASE_NONE,
// BASE_CUSTOM, BASE_OUI, port and time bases, and none at all) is Other.
enum class FieldBase : std::uint8_t {
    Other,
    Decimal,             // BASE_DEC
    Hexadecimal,         // BASE_HEX
    Octal,               // BASE_OCT
    DecimalHexadecimal,  // BASE_DEC_HEX
    HexadecimalDecimal,  // BASE_HEX_DEC
};

// The base named by its BASE_ name as the dump prints it ("BASE_DEC", ...); Other for any other.
inline FieldBase FieldBaseNamed(std::string_view name) noexcept {
    if (name == "BASE_DEC") return FieldBase::Decimal;
    if (name == "BASE_HEX") return FieldBase::Hexadecimal;
    if (name == "BASE_OCT") return FieldBase::Octal;
    if (name == "BASE_DEC_HEX") return FieldBase::DecimalHexadecimal;
    if (name == "BASE_HEX_DEC") return FieldBase::HexadecimalDecimal;
    return FieldBase::Other;
}

// The native format code of a field of the type named typeName ("FT_UINT8", ...) shown in base:
// FT_BOOLEAN 8; byte-like types (FT_BYTES, FT_UINT_BYTES, FT_ETHER, FT_EUI64, FT_GUID, FT_OID,
// FT_REL_OID, FT_SYSTEM_ID, FT_AX25, FT_VINES, FT_FCWWN) 7; string types (FT_STRING, FT_STRINGZ,
// FT_UINT_STRING, FT_STRINGZPAD, FT_STRINGZTRUNC) 6; any other type by its base: decimal 1,
// hexadecimal 2, octal 3, decimal-hexadecimal 4, hexadecimal-decimal 5, Other 0.
inline KOSM::VTokenFormat FieldFormatCode(std::string_view typeName, FieldBase base) noexcept {
    if (typeName == "FT_BOOLEAN") return 8;
    for (std::string_view bytes :
         {"FT_BYTES", "FT_UINT_BYTES", "FT_ETHER", "FT_EUI64", "FT_GUID", "FT_OID", "FT_REL_OID",
          "FT_SYSTEM_ID", "FT_AX25", "FT_VINES", "FT_FCWWN"}) {
        if (typeName == bytes) return 7;
    }
    for (std::string_view text :
         {"FT_STRING", "FT_STRINGZ", "FT_UINT_STRING", "FT_STRINGZPAD", "FT_STRINGZTRUNC"}) {
        if (typeName == text) return 6;
    }
    switch (base) {
        case FieldBase::Decimal:
            return 1;
        case FieldBase::Hexadecimal:
            return 2;
        case FieldBase::Octal:
            return 3;
        case FieldBase::DecimalHexadecimal:
            return 4;
        case FieldBase::HexadecimalDecimal:
            return 5;
        case FieldBase::Other:
            break;
    }
    return 0;
}

// Whether a value needs more than 4 bytes: it fits in 4 when it fits in 32 bits, signed or
// unsigned (from INT32_MIN to UINT32_MAX). A 64-bit table value is taken as signed, so that the
// unsigned form of a small negative value (0xFFFFFFFFFFFFFFFB for -5) fits as well.
inline std::size_t ValueByteCount(std::int64_t value) noexcept {
    return value >= INT32_MIN && value <= static_cast<std::int64_t>(UINT32_MAX) ? 4 : 8;
}

// Writes the value's ValueByteCount bytes, least significant first, to out (which holds at
// least 8); returns the count.
inline std::size_t WriteValueBytes(std::int64_t value, unsigned char* out) noexcept {
    const std::size_t size = ValueByteCount(value);
    auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < size; ++i, bits >>= 8) out[i] = static_cast<unsigned char>(bits);
    return size;
}

// The same bytes as a string.
inline std::string ValueBytes(std::int64_t value) {
    unsigned char bytes[8];
    const std::size_t size = WriteValueBytes(value, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

}  // namespace memorymodel
