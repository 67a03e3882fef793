/*
 * Answers two questions from memory where it can: the value table of a definition and the near
 * matches of a name. Each has its own map and mutex, so a long table read does not hold up a
 * near-match query. Tables stay for the state's life, while near matches are dropped together when
 * their map is full.
 */
#include "filter/detail/FilterState.h"

#include "catalogue/TokenManager.h"
#include "filter/detail/FilterWords.h"
#include "internal/NullNetworkModel.h"
#include "values/TokenValueDefinition.h"

namespace Halvik::Dorrant::IP::internal {

namespace {
const FilterValueTable kNoValues;
}  // namespace

const FilterValueTable& FilterState::Values(const TokenDefinition& definition) const {
    const auto& designator = definition.Designator();
    if (!reader || !designator) return kNoValues;
    const std::lock_guard lock(mMutex);
    if (const auto found = mTables.find(std::string_view(*designator)); found != mTables.end()) {
        return *found->second;
    }
    auto table = std::make_unique<FilterValueTable>();
    ::VValueTableConsumer consumer;
    // Runs with mMutex held, so the reader must not call Values on this state. When it returns
    // false the empty table is still stored, and the designator is not read again.
    if (reader(definition, consumer)) {
        for (const auto& value : *consumer.GetValueDefinitions()) {
            if (!value || !value->Designator()) continue;
            table->push_back({value->ValueAsInt(), *value->Designator()});
        }
    }
    return *mTables.emplace(*designator, std::move(table)).first->second;
}

std::vector<std::shared_ptr<TokenDefinition>> FilterState::NearMatches(
    std::string_view name) const {
    {
        const std::lock_guard lock(mNearMutex);
        if (const auto found = mNear.find(name); found != mNear.end()) return found->second;
    }
    // Searched outside the lock: two threads may both search a new name, and keep one answer.
    auto near = NearMatchesFolded(finder, name, 5);
    const std::lock_guard lock(mNearMutex);
    // Callers hold copies, so dropping the whole map leaves their lists intact.
    if (mNear.size() >= kNearKept) mNear.clear();
    mNear.emplace(name, near);
    return near;
}

const FilterState& FilterState::Empty() {
    static TokenManager manager(&NullNetworkModel::Instance());
    static const FilterState empty(TokenFinder(manager), {});
    return empty;
}

}  // namespace Halvik::Dorrant::IP::internal
