#include "filter/detail/FilterState.h"

#include <new>

#include "catalogue/TokenManager.h"
#include "filter/detail/FilterWords.h"
#include "internal/NullNetworkModel.h"
#include "values/TokenValueDefinition.h"

namespace Halvik::Dorrant::IP::internal {

namespace {

const FilterValueTable kNoValues;

// A consumer that remembers whether a value could not be stored: the native reader is free to
// ignore the result of AddValueDefinition, and a table short of a value must not be kept.
class CheckedConsumer final : public ::VValueTableConsumer {
  public:
    KOSM::VResult AddValueDefinition(KOSM::VValueDefinition* definition) noexcept override {
        const KOSM::VResult result = ::VValueTableConsumer::AddValueDefinition(definition);
        if (result == kOutOfMemory) failed = true;
        return result;
    }
    bool failed = false;
};

}  // namespace

const FilterValueTable& FilterState::Values(const TokenDefinition& definition) const {
    const auto& designator = definition.Designator();
    if (!reader || !designator) return kNoValues;
    const std::lock_guard lock(mMutex);
    if (const auto found = mTables.find(std::string_view(*designator)); found != mTables.end()) {
        return *found->second;
    }
    auto table = std::make_unique<FilterValueTable>();
    CheckedConsumer consumer;
    const bool has = reader(definition, consumer);
    // Not kept: the table is read again next time.
    if (consumer.failed) throw std::bad_alloc();
    if (has) {
        for (const auto& value : *consumer.GetValueDefinitions()) {
            if (!value->Designator()) continue;  // a value without a name names nothing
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
