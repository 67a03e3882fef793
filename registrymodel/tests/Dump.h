// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// What the installed tshark prints of the registry (`tshark -G fields`, `tshark -G values`), run
// with this process's environment (so hermetic when the registry model is), read once and kept.
#pragma once

#include <string>
#include <vector>

namespace registrytest {

struct DumpRow {
    std::string name;
    std::string abbreviation;
    std::string type;      // F rows only
    std::string protocol;  // F rows only
    std::string base;      // F rows only
};

struct FieldsDump {
    std::string text;  // the whole dump
    std::vector<DumpRow> protocols;
    std::vector<DumpRow> fields;
};

// Whether a tshark was found when the tests were configured.
bool HaveTshark();
// The output of `tshark -G <what>`, or throws std::runtime_error when it cannot be run.
std::string RunTshark(const std::string& what);
// `tshark -G fields`, read and parsed on the first call.
const FieldsDump& Fields();

// Whether more than one field of the registry has this abbreviation (the dump lists the fields
// of an abbreviation once, but the values of each).
bool IsSharedAbbreviation(const std::string& abbreviation);
// The names of every field with this abbreviation.
std::vector<std::string> NamesOf(const std::string& abbreviation);

}  // namespace registrytest
