#include "filter/detail/FilterState.h"

#include "catalogue/TokenManager.h"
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
    if (reader(definition, consumer)) {
        for (const auto& value : *consumer.GetValueDefinitions()) {
            if (!value || !value->Designator()) continue;
            table->push_back({value->ValueAsInt(), *value->Designator()});
        }
    }
    return *mTables.emplace(*designator, std::move(table)).first->second;
}

const FilterState& FilterState::Empty() {
    static TokenManager manager(&NullNetworkModel::Instance());
    static const FilterState empty(TokenFinder(manager), {});
    return empty;
}

}  // namespace Halvik::Dorrant::IP::internal
