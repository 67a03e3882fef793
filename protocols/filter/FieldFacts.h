// FieldFacts: what a host may tell the filter analysis of a name beyond the catalogue's
// designators and display formats: the field's fundamental type, whether the name is a
// deprecated alias (and of what), and its value table as the analyser has it.
//
//   FieldFacts facts;
//   facts.type = FieldType::UInt64;
//   facts.values.push_back(value);            // a FieldValue past 32 bits
//   FieldFacts alias;
//   alias.aliasOf = "tls";                    // what a host tells of "ssl"
//
// A host hands them out through FilterAnalyzer::FieldFactsReader, name by name, as it hands out
// value tables; a host that tells none gets the analysis by display formats alone.
//
// - type: Unknown when not told; then the field is checked by its display format.
// - aliasOf: for a name the catalogue lacks but the analyser still takes as an old name of
//   another ("ssl" for "tls", "bootp.option.type" for "dhcp.option.type"), the current name, which
//   the catalogue must hold; empty otherwise. The analysis reads the old name as the current one.
// - values: the field's value table; empty: none told, and the analysis asks the host's
//   ValueTableReader (if any) as before.
//
// Ownership: a plain value; copies are independent. Threading: one not being written may be read
// from any thread. Failures: none but std::bad_alloc from copying.
#pragma once

#include <string>
#include <vector>

#include "ProtocolsExport.h"
#include "contracts/StandardLibraryCheck.h"
#include "filter/FieldType.h"
#include "filter/FieldValue.h"

namespace Halvik::Dorrant::IP {

struct HDIP_PROTOCOLS_EXPORT FieldFacts {
    FieldType type = FieldType::Unknown;
    std::string aliasOf;
    std::vector<FieldValue> values;

    bool operator==(const FieldFacts&) const = default;
};

}  // namespace Halvik::Dorrant::IP
