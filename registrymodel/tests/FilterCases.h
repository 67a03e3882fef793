// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// Display filters generated from the live registry, for comparing a filter analysis with
// libwireshark's compiler: every feature of the filter language's manual page, each as valid
// filters and as filters broken the way people break them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "DisplayFilterCompiler.h"

namespace registrytest {

struct FilterCase {
    std::string feature;  // the feature it exercises: "compare", "slice", "set", ...
    std::string filter;
    bool broken = false;  // generated broken (a typo, a truncation, ...), whatever the verdict
    std::string how;      // how it was broken: "typo", "truncated", "case", ...
};

// Why the compiler refused a filter: the causes a catalogue of designators and display formats
// can know, and the others (a field's exact type, its width, an address's form, ...).
enum class Cause {
    Syntax,        // no filter of the language
    UnknownName,   // no field, protocol or function of that name
    OperatorType,  // an operator (contains, matches, a slice) an integer or boolean cannot take
    NotANumber,    // a word that is no number and no value name of an integer field
    Other,         // what depends on more than a display format
};
const char* CauseName(Cause cause);
bool CatalogueKnows(Cause cause);

Cause Classify(const FilterCase& filterCase,
               const registrymodel::DisplayFilterCompiler::Verdict& verdict);

// The cases of seed (the same for the same seed and registry); count 0: the default number.
std::vector<FilterCase> GenerateFilterCases(unsigned long seed, std::size_t count = 0);

}  // namespace registrytest
