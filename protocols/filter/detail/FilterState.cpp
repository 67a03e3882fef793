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

const std::optional<FieldFacts>& FilterState::Facts(std::string_view designator) const {
    const std::lock_guard lock(mFactsMutex);
    if (const auto found = mFacts.find(designator); found != mFacts.end()) return *found->second;
    auto facts = std::make_unique<std::optional<FieldFacts>>(factsReader(designator));
    return *mFacts.emplace(designator, std::move(facts)).first->second;
}

FieldType FilterState::TypeOf(const TokenDefinition& definition) const {
    const auto& designator = definition.Designator();
    if (!designator || !factsReader) return FieldType::Unknown;
    const auto& facts = Facts(*designator);
    return facts ? facts->type : FieldType::Unknown;
}

std::string FilterState::AliasOf(std::string_view name) const {
    if (!factsReader) return {};
    std::optional<FieldFacts> facts;
    {
        const std::lock_guard lock(mFactsMutex);
        facts = factsReader(name);
    }
    return facts ? std::move(facts->aliasOf) : std::string();
}

std::string FilterState::UnaliasedName(std::string_view name) const {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string current = AliasOf(name.substr(0, dot));
    if (current.empty()) return {};
    current.append(name.substr(dot));
    return current;
}

const FilterValueTable& FilterState::Values(const TokenDefinition& definition) const {
    const auto& designator = definition.Designator();
    if (!designator) return kNoValues;
    if (factsReader) {
        const auto& facts = Facts(*designator);
        if (facts && !facts->values.empty()) return facts->values;
    }
    if (!reader) return kNoValues;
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
            // A value without a name (the reader keeps it as the empty text) names nothing.
            if (value->Designator().value_or("").empty()) continue;
            const auto number = static_cast<std::uint64_t>(std::int64_t{value->ValueAsInt()});
            table->push_back({number, number, true, *value->Designator(), {}});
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
