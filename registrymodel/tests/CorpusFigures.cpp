// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
#include "CorpusFigures.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "CaseTable.h"
#include "filter/FilterText.h"

namespace registrytest {

namespace {

using Halvik::Dorrant::IP::FilterAnalyzer;
using Halvik::Dorrant::IP::VerdictName;
using registrymodel::DisplayFilterCompiler;

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The first double-quoted word of a message, or empty.
std::string Quoted(const std::string& message) {
    const auto open = message.find('"');
    if (open == std::string::npos) return {};
    const auto close = message.find('"', open + 1);
    return close == std::string::npos ? std::string() : message.substr(open + 1, close - open - 1);
}

// Whether a word has the form of a host name: labels of letters, digits and hyphens, joined by
// dots, with a letter somewhere (a run of digits and dots is an address, however malformed),
// optionally followed by a prefix length.
bool LooksLikeHostName(std::string word) {
    if (const auto slash = word.find('/'); slash != std::string::npos) word.resize(slash);
    if (word.empty() || word.front() == '.' || word.back() == '.' || word.front() == '-')
        return false;
    bool letter = false;
    char previous = 0;
    for (const char c : word) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '.' && previous == '.') return false;
        if (!std::isalnum(u) && c != '-' && c != '.') return false;
        letter = letter || std::isalpha(u);
        previous = c;
    }
    return letter;
}

std::pair<std::size_t, std::size_t> Place(std::size_t begin, std::size_t length) {
    return {begin, begin + std::max<std::size_t>(length, 1)};
}

std::string CompilerText(const DisplayFilterCompiler::Verdict& verdict) {
    if (verdict.accepted) return "accepted";
    return "refused at " +
           (verdict.located ? std::to_string(verdict.begin) + "+" + std::to_string(verdict.length)
                            : std::string("(no place)")) +
           ": " + verdict.message;
}

std::string AnalysisText(const FilterAnalyzer::Analysis& analysis) {
    std::string text(VerdictName(analysis.verdict));
    if (analysis.verdict != FilterAnalyzer::Verdict::Valid)
        text += " at " + std::to_string(analysis.error.begin) + "+" +
                std::to_string(analysis.error.length) + ": " + analysis.error.message;
    return text;
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::vector<std::string> ReadCorpus(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the corpus " + path);
    std::vector<std::string> filters;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        filters.push_back(std::move(line));
    }
    return filters;
}

Refusal ClassifyRefusal(const DisplayFilterCompiler::Verdict& verdict) {
    const std::string& m = verdict.message;
    // "\"www.mit.edu\" is not a valid hostname or IPv4 address."
    if (Contains(m, "hostname") && LooksLikeHostName(Quoted(m))) return Refusal::HostName;
    // PCRE2's complaints, as the compiler passes them on: "Regex compilation error: ...".
    if (Contains(m, "Regex compilation error") || Contains(m, "regular expression"))
        return Refusal::RegularExpression;
    return Refusal::Counted;
}

bool SpanOverlaps(const DisplayFilterCompiler::Verdict& verdict,
                  const FilterAnalyzer::Error& error) {
    // The compiler expands ${...} before it parses, and names the empty span at 0 for a
    // reference it cannot expand: the place is then the whole filter.
    if (verdict.located && verdict.begin == 0 && verdict.length == 0 &&
        Contains(verdict.message, "macro"))
        return true;
    const auto [cb, ce] = Place(verdict.begin, verdict.length);
    const auto [ab, ae] = Place(error.begin, error.length);
    return ab < ce && cb < ae;
}

std::string MessageKind(const std::string& message) {
    std::string out;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || (c == '\'' && (i == 0 || message[i - 1] == ' '))) {
            const auto end = message.find(c, i + 1);
            if (end != std::string::npos) {
                out += c;
                out += "…";
                out += c;
                i = end;
                continue;
            }
        }
        const bool wordStart = i == 0 || message[i - 1] == ' ' || message[i - 1] == '(';
        if ((std::isalpha(u) || c == '_') && wordStart) {
            std::size_t end = i;
            while (end < message.size() &&
                   (std::isalnum(static_cast<unsigned char>(message[end])) || message[end] == '_' ||
                    message[end] == '-' || message[end] == '.'))
                ++end;
            std::string word = message.substr(i, end - i);
            while (!word.empty() && word.back() == '.') word.pop_back();
            if (word.find('.') != std::string::npos) {  // a designator stands for any
                out += "F";
                i += word.size() - 1;
                continue;
            }
        }
        if (std::isdigit(u)) {
            while (i + 1 < message.size() &&
                   std::isalnum(static_cast<unsigned char>(message[i + 1])))
                ++i;
            out += "N";
            continue;
        }
        out += c;
    }
    if (out.size() > 100) out = out.substr(0, 100) + "…";
    return out;
}

const DisplayFilterCompiler::Verdict& CompilerVerdicts::Of(const std::string& filter) {
    const auto found = mVerdicts.find(filter);
    if (found != mVerdicts.end()) return found->second;
    return mVerdicts.emplace(filter, mCompiler.Compile(filter)).first->second;
}

namespace {
double Share(std::size_t part, std::size_t whole) {
    return whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}
}  // namespace

double CorpusFigures::AcceptedValidPercent() const {
    return Share(acceptedValid, accepted);
}
double CorpusFigures::RefusedNotValidPercent() const {
    return Share(refusedNotValid, refused);
}
double CorpusFigures::RefusedOverlapPercent() const {
    return Share(refusedOverlap, refused);
}

CorpusFigures MeasureCorpus(const FilterAnalyzer& analyzer, CompilerVerdicts& verdicts,
                            const std::vector<std::string>& filters, bool prefixes) {
    CorpusFigures figures;
    std::unordered_set<std::string> seenPrefixes;
    for (const auto& filter : filters) {
        ++figures.filters;
        const auto& verdict = verdicts.Of(filter);
        const auto analysis = analyzer.Analyze(filter);
        const bool valid = analysis.verdict == FilterAnalyzer::Verdict::Valid;
        auto note = [&](std::string kind) {
            figures.disagreements.push_back(
                {std::move(kind), filter, CompilerText(verdict), AnalysisText(analysis)});
        };
        if (verdict.accepted) {
            ++figures.accepted;
            if (valid)
                ++figures.acceptedValid;
            else
                note("(a) accepted, " + std::string(VerdictName(analysis.verdict)) +
                     " to the analysis: " + MessageKind(analysis.error.message));
        } else {
            switch (ClassifyRefusal(verdict)) {
                case Refusal::HostName:
                    ++figures.hostNames;
                    continue;
                case Refusal::RegularExpression:
                    ++figures.regularExpressions;
                    continue;
                case Refusal::Counted:
                    break;
            }
            ++figures.refused;
            if (valid) {
                note("(b) refused, valid to the analysis: " + MessageKind(verdict.message));
                continue;
            }
            ++figures.refusedNotValid;
            if (SpanOverlaps(verdict, analysis.error))
                ++figures.refusedOverlap;
            else
                note("(c) refused, the analysis's span elsewhere: " + MessageKind(verdict.message));
        }
        if (!verdict.accepted || !prefixes) continue;
        for (std::size_t end = 1; end < filter.size(); ++end) {
            if (IsContinuationByte(filter[end])) continue;
            std::string prefix = filter.substr(0, end);
            if (!seenPrefixes.insert(prefix).second) continue;
            ++figures.prefixes;
            const auto cut = analyzer.Analyze(prefix);
            if (cut.verdict != FilterAnalyzer::Verdict::Invalid) continue;
            ++figures.prefixesInvalid;
            figures.disagreements.push_back(
                {"(d) a prefix of an accepted filter, invalid to the analysis: " +
                     MessageKind(cut.error.message),
                 prefix, "a prefix of: " + filter, AnalysisText(cut)});
        }
    }
    return figures;
}

std::string FiguresHeader() {
    return "corpus                      filters accepted  (a) valid refused (b) not-valid (c) "
           "overlap host regex prefixes (d) invalid\n";
}

std::string FiguresRow(std::string_view name, const CorpusFigures& f) {
    char line[320];
    std::snprintf(line, sizeof line,
                  "%-27.*s %7zu %8zu %8.2f%% %7zu %12.2f%% %10.2f%% %4zu %5zu %8zu %11zu\n",
                  static_cast<int>(name.size()), name.data(), f.filters, f.accepted,
                  f.AcceptedValidPercent(), f.refused, f.RefusedNotValidPercent(),
                  f.RefusedOverlapPercent(), f.hostNames, f.regularExpressions, f.prefixes,
                  f.prefixesInvalid);
    return line;
}

std::string DisagreementsMarkdown(std::string_view title, const CorpusFigures& figures) {
    std::map<std::string, std::vector<const CorpusFigures::Disagreement*>> groups;
    for (const auto& d : figures.disagreements) groups[d.kind].push_back(&d);
    std::vector<
        std::pair<const std::string*, const std::vector<const CorpusFigures::Disagreement*>*>>
        ordered;
    for (const auto& [kind, members] : groups) ordered.emplace_back(&kind, &members);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        // (a) before (b) before (c) before (d), then the largest group first.
        if ((*a.first)[1] != (*b.first)[1]) return (*a.first)[1] < (*b.first)[1];
        return a.second->size() > b.second->size();
    });
    std::ostringstream out;
    out << "## " << title << "\n\n```\n"
        << FiguresHeader() << FiguresRow(title, figures) << "```\n\n";
    for (const auto& [kind, members] : ordered) {
        out << "### " << members->size() << " × " << *kind << "\n\n";
        for (const auto* d : *members)
            out << "- `" << Escaped(d->filter) << "`\n  - compiler: " << Escaped(d->compiler)
                << "\n  - analysis: " << Escaped(d->analysis) << "\n";
        out << "\n";
    }
    return out.str();
}

}  // namespace registrytest
