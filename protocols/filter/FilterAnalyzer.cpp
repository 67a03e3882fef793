#include "filter/FilterAnalyzer.h"

#include <algorithm>
#include <utility>

#include "filter/detail/FilterCompletion.h"
#include "filter/detail/FilterParser.h"
#include "filter/detail/FilterState.h"

namespace Halvik::Dorrant::IP {

FilterAnalyzer::FilterAnalyzer(TokenFinder finder, ValueTableReader valueTables)
    : mState(std::make_shared<internal::FilterState>(std::move(finder), std::move(valueTables))) {}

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

const FilterAnalyzer::Token* FilterAnalyzer::TokenAt(const Analysis& analysis,
                                                     std::size_t cursor) noexcept {
    const auto& tokens = analysis.tokens;
    // The first token that starts after the cursor; the one before it is the candidate.
    const auto after = std::partition_point(tokens.begin(), tokens.end(),
                                            [cursor](const Token& t) { return t.begin <= cursor; });
    if (after == tokens.begin()) return nullptr;
    const Token& token = *(after - 1);
    return cursor <= token.begin + token.length ? &token : nullptr;
}

FilterAnalyzer::Applied FilterAnalyzer::Apply(std::string_view filter, const Completion& completion,
                                              const Suggestion& suggestion) {
    const std::size_t begin = std::min(completion.begin, filter.size());
    const std::size_t end = begin + std::min(completion.length, filter.size() - begin);
    const std::size_t cursor = begin + std::min(completion.prefix, end - begin);
    const std::string_view rest = filter.substr(cursor, end - cursor);
    // Of a designator, the components after the one at the cursor stay.
    std::string_view kept;
    if (suggestion.kind == SuggestionKind::Field) {
        const std::size_t dot = rest.find('.');
        if (dot != std::string_view::npos) kept = rest.substr(dot);
        if (std::string_view(suggestion.text).ends_with(kept)) kept = {};
    }
    Applied applied;
    applied.text.reserve(filter.size() + suggestion.text.size());
    applied.text.append(filter.substr(0, begin));
    applied.text.append(suggestion.text);
    applied.cursor = applied.text.size();
    applied.text.append(kept);
    applied.text.append(filter.substr(end));
    return applied;
}

}  // namespace Halvik::Dorrant::IP
