// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
#include "FilterComparison.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <utility>

#include "CaseTable.h"
#include "filter/FilterText.h"

namespace registrytest {

namespace {

using Halvik::Dorrant::IP::FilterAnalyzer;

using Halvik::Dorrant::IP::VerdictName;

// The compiler's place as a span of at least one byte (a place past the end, or none, is the
// byte after the text), and the same for the analysis's span.
std::pair<std::size_t, std::size_t> Place(std::size_t begin, std::size_t length) {
    // Only the length is raised, so an empty span at 7 becomes [7, 8) and can still meet another
    // span; left empty, it would fail the overlap test against a span starting at the same byte.
    return {begin, begin + std::max<std::size_t>(length, 1)};
}

bool Overlaps(const registrymodel::DisplayFilterCompiler::Verdict& verdict,
              const FilterAnalyzer::Error& error) {
    // The compiler expands ${...} before it parses, and names the empty span at 0 for a
    // reference to no field ("macro 'tcp.prt' does not exist") or one not closed ("end of filter
    // in the middle of a macro expression"): the place is the whole filter.
    if (verdict.located && verdict.begin == 0 && verdict.length == 0 &&
        verdict.message.find("macro") != std::string::npos)
        return true;
    // Both spans are half-open from here on: 4+3 is [4, 7), which misses an empty span at 7,
    // widened to [7, 8), but meets 2+3, which is [2, 5).
    const auto [cb, ce] = Place(verdict.begin, verdict.length);
    const auto [ab, ae] = Place(error.begin, error.length);
    return ab < ce && cb < ae;
}

// A message with what it quotes and its numbers taken out, so that one kind of message is one
// group: "\"tcp.prot\" is neither ..." -> "\"…\" is neither ...".
std::string Shape(const std::string& message) {
    // Works byte by byte in one pass, trying quotes first, then dotted words, then numbers;
    // whatever none of them takes is copied as it stands.
    std::string out;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        // An apostrophe opens a quotation only at the start or after a space, so the one in
        // "doesn't" stays plain text. A double quote opens one anywhere.
        const bool opens = c == '"' || (c == '\'' && (i == 0 || message[i - 1] == ' '));
        if (opens) {
            const char close = c;
            const auto end = message.find(close, i + 1);
            // With no closing quote, just the quote character is copied and the rest is still
            // scanned for words and numbers.
            if (end == std::string::npos) {
                out += c;
                continue;
            }
            out += close;
            out += "…";
            out += close;
            i = end;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) && (i == 0 || message[i - 1] == ' ')) {
            // A designator (a word with a dot inside) stands for any.
            std::size_t end = i;
            while (end < message.size() &&
                   (std::isalnum(static_cast<unsigned char>(message[end])) || message[end] == '_' ||
                    message[end] == '-' || message[end] == '.'))
                ++end;
            // The scan takes in a full stop that ends the sentence; trimming it keeps "field."
            // from passing for a designator, while "tcp.port." still gives "F.".
            std::string word = message.substr(i, end - i);
            while (!word.empty() && word.back() == '.') word.pop_back();
            if (word.find('.') != std::string::npos) {
                out += "F";
                // Stops on the word's last byte, since the loop adds one more; trimmed full stops
                // are then copied as text. A word with no dot advances by its first letter only.
                i += word.size() - 1;
                continue;
            }
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i + 1 < message.size() &&
                   std::isalnum(static_cast<unsigned char>(message[i + 1])))
                ++i;
            out += "N";
            continue;
        }
        out += c;
    }
    // Length counts bytes, and messages that agree in their first 90 after the substitutions fall
    // into the same group.
    if (out.size() > 90) out = out.substr(0, 90) + "…";
    return out;
}

std::string CompilerText(const registrymodel::DisplayFilterCompiler::Verdict& verdict) {
    if (verdict.accepted) return "accepted";
    return "refused at " +
           (verdict.located ? std::to_string(verdict.begin) + "+" + std::to_string(verdict.length)
                            : std::string("(no place)")) +
           ": " + verdict.message;
}

// Uses the same "begin+length" notation as the compiler's text, so the two places can be compared
// by eye. The error is read only when the verdict isn't Valid.
std::string AnalysisText(const FilterAnalyzer::Analysis& analysis) {
    std::string text(VerdictName(analysis.verdict));
    if (analysis.verdict != FilterAnalyzer::Verdict::Valid)
        text += " at " + std::to_string(analysis.error.begin) + "+" +
                std::to_string(analysis.error.length) + ": " + analysis.error.message;
    return text;
}

// Each case lands in exactly one of accepted, knowable and other, so those three add up to cases.
// An overlap counts only where the analysis also found the filter not valid.
void Count(Tally& tally, bool accepted, bool knowable, bool valid, bool overlap) {
    ++tally.cases;
    if (accepted) {
        ++tally.accepted;
        tally.acceptedValid += valid ? 1 : 0;
    } else if (knowable) {
        ++tally.knowable;
        tally.knowableNotValid += valid ? 0 : 1;
        tally.knowableOverlap += !valid && overlap ? 1 : 0;
    } else {
        ++tally.other;
        tally.otherNotValid += valid ? 0 : 1;
    }
}

// The widths must match the heading in Figures. A name over 26 characters isn't cut but pushes its
// row's columns to the right.
std::string Row(const std::string& name, const Tally& t) {
    char line[256];
    std::snprintf(line, sizeof line, "%-26s %6zu %6zu %7.2f%% %6zu %7.2f%% %7.2f%% %6zu %7.2f%%\n",
                  name.c_str(), t.cases, t.accepted, Percent(t.acceptedValid, t.accepted),
                  t.knowable, Percent(t.knowableNotValid, t.knowable),
                  Percent(t.knowableOverlap, t.knowable), t.other,
                  Percent(t.otherNotValid, t.other));
    return line;
}

}  // namespace

double Percent(std::size_t part, std::size_t whole) {
    // An empty whole gives 100 rather than a division by zero, so a row without refusals shows
    // 100.00% in those columns.
    return whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

void FilterComparison::Add(const FilterCase& filterCase,
                           const registrymodel::DisplayFilterCompiler::Verdict& verdict,
                           const FilterAnalyzer::Analysis& analysis) {
    const bool valid = analysis.verdict == FilterAnalyzer::Verdict::Valid;
    // Other is a mere placeholder for an accepted filter: knowable is false then, and the tally by
    // cause is skipped.
    const Cause cause = verdict.accepted ? Cause::Other : Classify(filterCase, verdict);
    const bool knowable = !verdict.accepted && CatalogueKnows(cause);
    const bool overlap = !verdict.accepted && !valid && Overlaps(verdict, analysis.error);
    Count(mTotal, verdict.accepted, knowable, valid, overlap);
    Count(mByFeature[filterCase.feature], verdict.accepted, knowable, valid, overlap);
    // Only refusals have a cause, so these rows add up to the refused cases, whereas the rows by
    // feature add up to all.
    if (!verdict.accepted) Count(mByCause[CauseName(cause)], false, knowable, valid, overlap);

    // Built before the kind is known, then moved into at most one group. Agreements, and refusals
    // for other causes that the analysis also finds not valid, are counted but not noted.
    Example example{filterCase.filter, CompilerText(verdict), AnalysisText(analysis)};
    if (verdict.accepted && !valid) {
        Note(
            "accepted by the compiler, not valid to the analysis: " + Shape(analysis.error.message),
            std::move(example));
    } else if (knowable && valid) {
        Note(std::string("refused (") + CauseName(cause) +
                 "), valid to the analysis: " + Shape(verdict.message),
             std::move(example));
    } else if (knowable && !overlap) {
        // Reached only when both sides refuse, since the branch before has taken the valid ones:
        // the verdicts agree and just the places differ.
        Note(std::string("refused (") + CauseName(cause) +
                 "), the analysis's span elsewhere: " + Shape(verdict.message),
             std::move(example));
    } else if (!verdict.accepted && !knowable && valid) {
        Note("refused (other: a check no display format tells), valid to the analysis: " +
                 Shape(verdict.message),
             std::move(example));
    }
}

void FilterComparison::Note(const std::string& kind, Example example) {
    Group& group = mGroups[kind];
    ++group.count;
    // The count goes on past eight while the examples stop there, keeping the first ones added;
    // asking Differences for more than eight gives no more.
    if (group.examples.size() < 8) group.examples.push_back(std::move(example));
}

std::string FilterComparison::Figures() const {
    std::ostringstream out;
    out << "                            cases accepted ->valid knowable ->not-valid overlap other "
           "->not-valid\n";
    out << Row("all", mTotal);
    out << "by feature:\n";
    for (const auto& [feature, tally] : mByFeature) out << Row("  " + feature, tally);
    out << "refused, by cause:\n";
    for (const auto& [cause, tally] : mByCause) out << Row("  " + cause, tally);
    return out.str();
}

std::string FilterComparison::Differences(std::size_t examples) const {
    std::vector<std::pair<std::string, const Group*>> groups;
    // Pointers avoid copying the examples; they hold because this const method leaves the map
    // unchanged.
    for (const auto& [kind, group] : mGroups) groups.emplace_back(kind, &group);
    // The map yields kinds in alphabetical order and the stable sort keeps it among equal counts,
    // so the report's order doesn't depend on the order of the cases.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return a.second->count > b.second->count;
    });
    std::ostringstream out;
    for (const auto& [kind, group] : groups) {
        out << "### " << group->count << " × " << kind << "\n\n";
        for (std::size_t i = 0; i < group->examples.size() && i < examples; ++i) {
            const Example& e = group->examples[i];
            out << "- `" << Escaped(e.filter) << "`\n  - compiler: " << Escaped(e.compiler)
                << "\n  - analysis: " << Escaped(e.analysis) << "\n";
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace registrytest
