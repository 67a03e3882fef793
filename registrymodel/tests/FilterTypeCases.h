// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// Display filters that try what a field's type takes: for fields of every type of the registry,
// each operator, literals of every kind and at the edges of each type (integer widths, address
// prefixes, Ethernet lengths, times), comparisons with fields of every other type, and functions.
#pragma once

#include <cstddef>
#include <vector>

#include "FilterCases.h"

namespace registrytest {

// The cases of seed (the same for the same seed and registry): feature "type:<type>".
std::vector<FilterCase> GenerateTypeCases(unsigned long seed, std::size_t fieldsPerType = 4);

}  // namespace registrytest
