// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// What the registry tells a filter analysis of a name: the field's type, the current name of an
// alias, and the value tables the native model's 32-bit values cannot carry.
#include <epan/ftypes/ftypes.h>
#include <epan/proto.h>

#include <string>
#include <utility>
#include <vector>

#include "RegistryModel.h"
#include "RegistryNative.h"

namespace registrymodel {

namespace {

using Halvik::Dorrant::IP::FieldFacts;
using Halvik::Dorrant::IP::FieldType;
using Halvik::Dorrant::IP::FieldValue;

bool IsSigned(const header_field_info& field) {
    return field.type == FT_INT8 || field.type == FT_INT16 || field.type == FT_INT24 ||
           field.type == FT_INT32 || field.type == FT_INT40 || field.type == FT_INT48 ||
           field.type == FT_INT56 || field.type == FT_INT64;
}

// The rows of field's table; wide: a 64-bit table or one with ranges.
std::vector<FieldValue> Table(const header_field_info& field, bool& wide) {
    std::vector<FieldValue> rows;
    const void* strings = field.strings;
    const int display = field.display;
    if (!strings || field.type == FT_BOOLEAN || !IsIntegerType(field.type) ||
        FIELD_DISPLAY(display) == BASE_CUSTOM || (display & BASE_PROTOCOL_INFO) ||
        (display & BASE_UNIT_STRING))
        return rows;
    const bool isSigned = IsSigned(field);
    auto add32 = [&](guint32 value, const char* text) {
        const std::uint64_t bits =
            isSigned ? static_cast<std::uint64_t>(std::int64_t{static_cast<gint32>(value)})
                     : std::uint64_t{value};
        rows.push_back({bits, bits, isSigned, text, {}});
    };
    if (display & BASE_RANGE_STRING) {
        for (const auto* range = static_cast<const range_string*>(strings); range->strptr;
             ++range) {
            rows.push_back({range->value_min, range->value_max, isSigned, range->strptr, {}});
            wide = wide || range->value_min != range->value_max;
        }
    } else if (display & BASE_VAL64_STRING) {
        const val64_string* values = (display & BASE_EXT_STRING)
                                         ? static_cast<const val64_string_ext*>(strings)->_vs_p
                                         : static_cast<const val64_string*>(strings);
        for (; values && values->strptr; ++values) {
            rows.push_back({values->value, values->value, isSigned, values->strptr, {}});
        }
        wide = true;
    } else {
        const value_string* values = (display & BASE_EXT_STRING)
                                         ? static_cast<const value_string_ext*>(strings)->_vs_p
                                         : static_cast<const value_string*>(strings);
        for (; values && values->strptr; ++values) add32(values->value, values->strptr);
    }
    return rows;
}

}  // namespace

std::optional<FieldFacts> RegistryModel::FieldFactsOf(std::string_view name) const {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string text(name);
    FieldFacts facts;
    const header_field_info* found = proto_registrar_get_byname(text.c_str());
    if (!found) {
        found = proto_registrar_get_byalias(text.c_str());
        if (!found || !found->abbrev) return std::nullopt;
        facts.aliasOf = found->abbrev;
    }
    facts.type = proto_registrar_is_protocol(found->id)
                     ? FieldType::Protocol
                     : Halvik::Dorrant::IP::FieldTypeNamed(ftype_name(found->type));
    if (!facts.aliasOf.empty() || facts.type == FieldType::Protocol) return facts;
    bool wide = false;
    std::vector<std::vector<FieldValue>> tables;
    std::vector<const header_field_info*> owners;
    for (const header_field_info* field : RegistrationsOf(found)) {
        auto rows = Table(*field, wide);
        if (rows.empty()) continue;
        tables.push_back(std::move(rows));
        owners.push_back(field);
    }
    if (!wide && tables.size() < 2) return facts;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        std::string table;
        if (tables.size() > 1) {
            const header_field_info& owner = *owners[t];
            table = owner.blurb && *owner.blurb ? owner.blurb : owner.name ? owner.name : "";
        }
        for (FieldValue& value : tables[t]) {
            value.table = table;
            facts.values.push_back(std::move(value));
        }
    }
    return facts;
}

}  // namespace registrymodel
