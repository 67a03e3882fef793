// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The filter analysis against libwireshark's compiler over corpora of filters it was not built
// from (tests/data/filters-*.txt: the manual pages' examples, filters as practitioners write
// them, their mistypings), with four figures:
//
//   (a) accepted by the compiler -> the analysis says Valid;
//   (b) refused by the compiler -> the analysis says not Valid, leaving out the refusals no
//       catalogue can foresee: a word the compiler would resolve as a host name (it runs with
//       name resolution off, so every host name is refused) and a regular expression's syntax;
//   (c) of (b), the analysis's error span overlaps the compiler's place (spans taken as at least
//       a byte; a refusal without a place is the byte after the end);
//   (d) the proper prefixes of accepted filters (cut at character boundaries, each distinct one
//       once) that the analysis calls Invalid: typing on makes each one valid, so none should be.
//
// Every disagreement is kept, with its kind (the message with its quoted words, designators and
// numbers taken out), for a report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DisplayFilterCompiler.h"
#include "filter/FilterAnalyzer.h"

namespace registrytest {

// The filters of a corpus file: one a line; empty lines and lines starting with '#' are
// comments. Throws std::runtime_error when the file cannot be read.
std::vector<std::string> ReadCorpus(const std::string& path);

// Why the compiler refused, as far as the figures care.
enum class Refusal {
    Counted,            // a refusal of figure (b)
    HostName,           // a word that may be a host name, refused as no address
    RegularExpression,  // the syntax of a regular expression
};
Refusal ClassifyRefusal(const registrymodel::DisplayFilterCompiler::Verdict& verdict);

// Whether the analysis's error span overlaps the compiler's place, as (c) takes them.
bool SpanOverlaps(const registrymodel::DisplayFilterCompiler::Verdict& verdict,
                  const Halvik::Dorrant::IP::FilterAnalyzer::Error& error);

// The message of a verdict as a kind: quoted words, designators and numbers taken out.
std::string MessageKind(const std::string& message);

// The compiler's verdicts, compiled once each: both models of a run share them.
class CompilerVerdicts {
  public:
    explicit CompilerVerdicts(const registrymodel::DisplayFilterCompiler& compiler)
        : mCompiler(compiler) {}
    const registrymodel::DisplayFilterCompiler::Verdict& Of(const std::string& filter);

  private:
    const registrymodel::DisplayFilterCompiler& mCompiler;
    std::unordered_map<std::string, registrymodel::DisplayFilterCompiler::Verdict> mVerdicts;
};

struct CorpusFigures {
    struct Disagreement {
        std::string kind;
        std::string filter;
        std::string compiler;
        std::string analysis;
    };

    std::size_t filters = 0;
    std::size_t accepted = 0;
    std::size_t acceptedValid = 0;  // (a)
    std::size_t refused = 0;        // the refusals of (b)
    std::size_t refusedNotValid = 0;
    std::size_t refusedOverlap = 0;  // (c)
    std::size_t hostNames = 0;       // refusals left out of (b)
    std::size_t regularExpressions = 0;
    std::size_t prefixes = 0;
    std::size_t prefixesInvalid = 0;  // (d)
    std::vector<Disagreement> disagreements;

    double AcceptedValidPercent() const;
    double RefusedNotValidPercent() const;
    double RefusedOverlapPercent() const;
};

// The figures of filters; with prefixes, (d) over the accepted ones too.
CorpusFigures MeasureCorpus(const Halvik::Dorrant::IP::FilterAnalyzer& analyzer,
                            CompilerVerdicts& verdicts, const std::vector<std::string>& filters,
                            bool prefixes = true);

// One line of figures (a fixed layout under FiguresHeader()), and the disagreements as Markdown
// grouped by kind, largest group first, every filter listed.
std::string FiguresHeader();
std::string FiguresRow(std::string_view name, const CorpusFigures& figures);
std::string DisagreementsMarkdown(std::string_view title, const CorpusFigures& figures);

}  // namespace registrytest
