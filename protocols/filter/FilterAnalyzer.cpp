#include "filter/FilterAnalyzer.h"

#include <algorithm>
#include <utility>

#include "filter/detail/FilterCompletion.h"
#include "filter/detail/FilterParser.h"
#include "filter/detail/FilterState.h"

namespace Halvik::Dorrant::IP {

FilterAnalyzer::FilterAnalyzer(TokenFinder finder, ValueTableReader valueTables,
                               FieldFactsReader facts)
    : mState(std::make_shared<internal::FilterState>(std::move(finder), std::move(valueTables),
                                                     std::move(facts))) {}

FilterAnalyzer::FilterAnalyzer(const TokenManager& manager, ValueTableReader valueTables,
                               FieldFactsReader facts)
    : FilterAnalyzer(TokenFinder(manager), std::move(valueTables), std::move(facts)) {}

FilterAnalyzer::Analysis FilterAnalyzer::Analyze(std::string_view filter) const {
    const internal::FilterState& state = mState ? *mState : internal::FilterState::Empty();
    Analysis analysis;
    internal::FilterParser parser(state, filter, analysis);
    parser.Run();
    return analysis;
}

FilterAnalyzer::Analysis FilterAnalyzer::Analyze(std::string_view filter, std::size_t cursor,
                                                 std::size_t limit) const {
    Analysis analysis = Analyze(filter);
    const internal::FilterState& state = mState ? *mState : internal::FilterState::Empty();
    analysis.completion =
        internal::CompleteAt(state, filter, std::min(cursor, filter.size()), limit);
    return analysis;
}

}  // namespace Halvik::Dorrant::IP
