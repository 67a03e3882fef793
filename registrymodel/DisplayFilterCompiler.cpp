// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
#include "DisplayFilterCompiler.h"

#include <epan/addr_resolv.h>
#include <epan/dfilter/dfilter.h>

#include "RegistryModel.h"

namespace registrymodel {

DisplayFilterCompiler::DisplayFilterCompiler(RegistryModel& /*model: libwireshark is set up*/) {
    disable_name_resolution();
}

DisplayFilterCompiler::Verdict DisplayFilterCompiler::Compile(std::string_view filter) const {
    // A string_view need not end in a NUL, which the C call relies on.
    const std::string text(filter);
    dfilter_t* compiled = nullptr;
    gchar* message = nullptr;
    // The start column of -1 means that no place was named; it is still there afterwards if the
    // compiler reports none.
    dfilter_loc_t place = {-1, 0};
    Verdict verdict;
    verdict.accepted = dfilter_compile2(text.c_str(), &compiled, &message, &place) != FALSE;
    // Acceptance is read from the return value and not from this pointer: an empty filter is
    // accepted without any compiled program.
    if (compiled) dfilter_free(compiled);
    if (verdict.accepted) {
        g_free(message);
        return verdict;
    }
    if (message) {
        verdict.message = message;
        g_free(message);
    }
    verdict.located = place.col_start >= 0;
    verdict.begin = verdict.located ? static_cast<std::size_t>(place.col_start) : text.size();
    verdict.length = verdict.located ? place.col_len : 0;
    return verdict;
}

}  // namespace registrymodel
