// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
#include "FilterTypeCases.h"

#include <epan/ftypes/ftypes.h>
#include <epan/proto.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

namespace registrytest {

namespace {

struct Field {
    std::string name;
    std::string type;  // FT_ name
    const header_field_info* info;
};

std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Fields by type, each list in designator order.
std::map<std::string, std::vector<Field>> FieldsByType() {
    std::map<std::string, std::vector<Field>> byType;
    void* protocolCookie = nullptr;
    for (int id = proto_get_first_protocol(&protocolCookie); id != -1;
         id = proto_get_next_protocol(&protocolCookie)) {
        void* fieldCookie = nullptr;
        for (header_field_info* info = proto_get_first_protocol_field(id, &fieldCookie); info;
             info = proto_get_next_protocol_field(id, &fieldCookie)) {
            if (!info->abbrev || !*info->abbrev) continue;
            if (proto_registrar_get_byname(info->abbrev) != info) continue;
            byType[ftype_name(info->type)].push_back({info->abbrev, ftype_name(info->type), info});
        }
    }
    for (auto& [type, fields] : byType) {
        std::sort(fields.begin(), fields.end(),
                  [](const Field& a, const Field& b) { return a.name < b.name; });
    }
    return byType;
}

// The literals tried against every field.
const char* const kForms[] = {
    "{f}",
    "{f} contains \"a\"",
    "{f} contains 61",
    "{f} contains 01:02",
    "{f} matches \"a\"",
    "{f} ~ \"a\"",
    "{f}[0]",
    "{f}[0] == 61",
    "{f}[0:2] == 01:02",
    "{f}[1-2]",
    "{f} & 1",
    "{f} bitwise_and 0x0f",
    "{f} & 1 == 1",
    "{f} + 1 == 2",
    "{f} - 1 == 2",
    "{f} * 2 == 2",
    "{f} / 2 == 1",
    "{f} % 2 == 1",
    "-{f} == 1",
    "{f} > 1",
    "{f} <= 0",
    "{f} == 0",
    "{f} == 1",
    "{f} != 1",
    "{f} == -1",
    "{f} == 1.5",
    "{f} == -0.5",
    "{f} == 1e3",
    "{f} == \"a\"",
    "{f} == \"1\"",
    "{f} == \"\"",
    "{f} == r\"a\"",
    "{f} == 'a'",
    "{f} == '\\x01'",
    "{f} == a",
    "{f} == True",
    "{f} == False",
    "{f} == 1.2.3.4",
    "{f} == 10.0.0.0/8",
    "{f} == 10.0.0.1/32",
    "{f} == 10.0.0.0/33",
    "{f} == 10.0.0.256",
    "{f} == 1.2.3",
    "{f} == ::1",
    "{f} == fe80::1/64",
    "{f} == fe80::1/129",
    "{f} == ::ffff:1.2.3.4",
    "{f} == 01:02:03:04:05:06",
    "{f} == 01-02-03-04-05-06",
    "{f} == 0102.0304.0506",
    "{f} == 01:02:03:04:05",
    "{f} == 01:02:03:04:05:06:07",
    "{f} == 01:02:03:04:05:06:07:08",
    "{f} == 01:02",
    "{f} == 0102",
    "{f} == 010203040506",
    "{f} == \"2024-01-01 00:00:00\"",
    "{f} == \"Jan  1, 2024 00:00:00\"",
    "{f} == \"x\"",
    "{f} == 255",
    "{f} == 256",
    "{f} == 65535",
    "{f} == 65536",
    "{f} == 16777215",
    "{f} == 16777216",
    "{f} == 4294967295",
    "{f} == 4294967296",
    "{f} == 1099511627775",
    "{f} == 1099511627776",
    "{f} == 281474976710655",
    "{f} == 281474976710656",
    "{f} == 72057594037927935",
    "{f} == 72057594037927936",
    "{f} == 9223372036854775807",
    "{f} == 9223372036854775808",
    "{f} == 18446744073709551615",
    "{f} == 18446744073709551616",
    "{f} == 127",
    "{f} == 128",
    "{f} == -128",
    "{f} == 32767",
    "{f} == 32768",
    "{f} == 8388607",
    "{f} == 8388608",
    "{f} == 2147483647",
    "{f} == 2147483648",
    "{f} == 0x7f",
    "{f} == 0xff",
    "{f} == 0x100",
    "{f} == 0b1",
    "{f} == 07",
    "{f} in {1 2}",
    "{f} in {1..2}",
    "{f} in {\"a\"}",
    "upper({f}) == \"A\"",
    "lower({f}) contains \"a\"",
    "len({f}) == 1",
    "count({f}) == 1",
    "{f} == x.y.z",
    "{f} == 0.5",
    "{f} == 1.2.3.4.5.6",
    "max({f}, 1) == 1",
    "abs({f}) == 1",
    "{f} == {f}",
    "{f} != {f}",
};

std::string Fill(const char* form, const std::string& field) {
    std::string out;
    for (const char* c = form; *c; ++c) {
        if (c[0] == '{' && c[1] == 'f' && c[2] == '}') {
            out += field;
            c += 2;
        } else {
            out += *c;
        }
    }
    return out;
}

// A value name of an integer field that stands as a bare word, if any.
std::string BareName(const header_field_info& info) {
    if (!info.strings || info.type == FT_BOOLEAN || (info.display & BASE_RANGE_STRING) ||
        (info.display & BASE_EXT_STRING) || (info.display & BASE_VAL64_STRING) ||
        (info.display & BASE_UNIT_STRING) || FIELD_DISPLAY(info.display) == BASE_CUSTOM ||
        (info.display & BASE_PROTOCOL_INFO))
        return {};
    if (info.type != FT_UINT8 && info.type != FT_UINT16 && info.type != FT_UINT32) return {};
    for (const auto* value = static_cast<const value_string*>(info.strings); value->strptr;
         ++value) {
        const std::string name = value->strptr;
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            }))
            return name;
    }
    return {};
}

}  // namespace

std::vector<FilterCase> GenerateTypeCases(unsigned long seed, std::size_t fieldsPerType) {
    static const auto byType = FieldsByType();
    std::uint64_t state = Mix(seed);
    auto below = [&state](std::size_t n) {
        return static_cast<std::size_t>(Mix(state += 0x9E3779B97F4A7C15ull) % n);
    };
    std::vector<FilterCase> cases;
    std::vector<const Field*> chosen;
    for (const auto& [type, fields] : byType) {
        for (std::size_t i = 0; i < std::min(fieldsPerType, fields.size()); ++i) {
            chosen.push_back(&fields[below(fields.size())]);
        }
    }
    for (const Field* field : chosen) {
        const std::string feature = "type:" + field->type;
        for (const char* form : kForms)
            cases.push_back({feature, Fill(form, field->name), false, ""});
        // Beside a field of every other type.
        for (const auto& [type, fields] : byType) {
            const Field& other = fields[below(fields.size())];
            cases.push_back({feature, field->name + " == " + other.name, false, ""});
        }
        if (const std::string name = BareName(*field->info); !name.empty()) {
            cases.push_back({feature, field->name + " == " + name, false, ""});
            cases.push_back({feature, field->name + " in {" + name + " 1}", false, ""});
            cases.push_back({feature, field->name + " == " + name + "x", true, "typo"});
        }
    }
    return cases;
}

}  // namespace registrytest
