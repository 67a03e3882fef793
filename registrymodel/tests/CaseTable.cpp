// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
#include "CaseTable.h"

namespace registrytest {

// Prints generated filter cases as tab-separated rows, compiling each filter on the way and
// putting its verdict beside it. The escaping keeps a tab or line break within a filter or message
// from splitting its row; the other columns are written as they are.
std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void WriteCaseTable(std::ostream& out, const std::vector<FilterCase>& cases,
                    const registrymodel::DisplayFilterCompiler& compiler) {
    out << "feature\tform\tcause\taccepted\tbegin\tlength\tfilter\tmessage\thow\n";
    for (const auto& c : cases) {
        const auto verdict = compiler.Compile(c.filter);
        // For a refusal, begin is the offset when the compiler named a place and -1 when it did
        // not, which keeps it apart from a refusal at offset 0. An accepted filter has 0 here.
        out << c.feature << '\t' << (c.broken ? "broken" : "valid") << '\t'
            << (verdict.accepted ? "" : CauseName(Classify(c, verdict))) << '\t'
            << (verdict.accepted ? 1 : 0) << '\t'
            << (verdict.accepted  ? 0L
                : verdict.located ? static_cast<long>(verdict.begin)
                                  : -1L)
            << '\t' << verdict.length << '\t' << Escaped(c.filter) << '\t'
            << Escaped(verdict.message) << '\t' << c.how << '\n';
    }
}

}  // namespace registrytest
