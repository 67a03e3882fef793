// The completion of the filter analyser: what may be typed at a cursor, from what the parser
// expects where the word at the cursor begins. Any thread; reads the state's value tables.
#pragma once

#include <cstddef>
#include <string_view>

#include "filter/FilterAnalyzer.h"
#include "filter/detail/FilterState.h"

namespace Halvik::Dorrant::IP::internal {

FilterAnalyzer::Completion CompleteAt(const FilterState& state, std::string_view text,
                                      std::size_t cursor, std::size_t limit);

}  // namespace Halvik::Dorrant::IP::internal
