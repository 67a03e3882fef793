// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The filter analysis against libwireshark's compiler, case by case: the figures (accepted
// filters found valid, refusals a catalogue can know found not valid, and the spans named) in
// all and by feature, and the disagreements grouped by kind with examples.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "DisplayFilterCompiler.h"
#include "FilterCases.h"
#include "filter/FilterAnalyzer.h"

namespace registrytest {

struct Tally {
    std::size_t cases = 0;
    std::size_t accepted = 0;
    std::size_t acceptedValid = 0;  // accepted, and the analysis says Valid
    std::size_t knowable = 0;       // refused for a cause a catalogue can know
    std::size_t knowableNotValid = 0;
    std::size_t knowableOverlap = 0;  // ... not valid, with a span overlapping the compiler's place
    std::size_t other = 0;            // refused for another cause
    std::size_t otherNotValid = 0;
};

double Percent(std::size_t part, std::size_t whole);

class FilterComparison {
  public:
    void Add(const FilterCase& filterCase,
             const registrymodel::DisplayFilterCompiler::Verdict& verdict,
             const Halvik::Dorrant::IP::FilterAnalyzer::Analysis& analysis);

    const Tally& Total() const { return mTotal; }
    // The figures, in all and by feature and by cause, as a text table.
    std::string Figures() const;
    // The disagreements, grouped by kind (a message with its quoted words and numbers taken out),
    // largest group first, up to examples of each; Markdown.
    std::string Differences(std::size_t examples) const;

  private:
    struct Example {
        std::string filter;
        std::string compiler;  // the compiler's verdict and place
        std::string analysis;  // the analysis's verdict and span
    };
    struct Group {
        std::size_t count = 0;
        std::vector<Example> examples;
    };
    void Note(const std::string& kind, Example example);

    Tally mTotal;
    std::map<std::string, Tally> mByFeature;
    std::map<std::string, Tally> mByCause;
    std::map<std::string, Group> mGroups;
};

}  // namespace registrytest
