// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The generated filter cases as a table, one line a case, with the compiler's verdict:
//   feature	form	cause	accepted	begin	length	filter	message	how
// (how: the way a broken case was broken, empty for a valid one). Texts are printed with tab,
// newline, carriage return and backslash as \t, \n, \r and \\.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "DisplayFilterCompiler.h"
#include "FilterCases.h"

namespace registrytest {

std::string Escaped(std::string_view text);

// The case table of cases, each compiled by compiler; "cause" is the class of the compiler's
// refusal (Classify), empty for an accepted filter.
void WriteCaseTable(std::ostream& out, const std::vector<FilterCase>& cases,
                    const registrymodel::DisplayFilterCompiler& compiler);

}  // namespace registrytest
