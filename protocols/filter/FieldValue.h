// FieldValue: one row of a field's value table as the analyser has it: a value or a range of
// values of up to 64 bits, signed or unsigned, its name, and the table it comes from when several
// tables are merged under one designator.
//
//   FieldValue value;
//   value.low = 8;
//   value.high = 0x6d;
//   value.name = "Reserved";
//   value.Text(true)                      // "0x8-0x6d"
//
// The library's TokenValueDefinition reads a native record's value in 32 bits; this record is the
// host's own, handed to the analysis in FieldFacts, and keeps the analyser's full values.
//
// Ownership: a plain value; copies are independent. Threading: a value not being written may be
// read from any thread. Failures: none but std::bad_alloc from copying its texts.
#pragma once

#include <cstdint>
#include <string>

#include "ProtocolsExport.h"
#include "contracts/StandardLibraryCheck.h"

namespace Halvik::Dorrant::IP {

struct HDIP_PROTOCOLS_EXPORT FieldValue {
    // The value, or a range's low and high ends (equal for a single value): the bits of the
    // value, read as std::int64_t when isSigned.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool isSigned = false;
    std::string name;
    // The name of the table the row comes from when the designator merges several (the protocol
    // or field that registered it: "ssl" beside "tls"); empty when there is one table.
    std::string table;

    bool IsRange() const noexcept { return low != high; }
    // The value as text: decimal (signed when isSigned), or hexadecimal with 0x for a hexadecimal
    // field; a range as its two ends joined by '-'.
    std::string Text(bool hexadecimal) const;

    bool operator==(const FieldValue&) const = default;
};

}  // namespace Halvik::Dorrant::IP
