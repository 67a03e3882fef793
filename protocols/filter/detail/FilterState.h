// What an analyzer and its copies share: the finder, the host's value-table and facts readers, and
// the value tables and facts read so far (each read once, under the state's lock; kept for the
// state's life).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filter/FilterAnalyzer.h"

namespace Halvik::Dorrant::IP::internal {

// One value of a field's table: a value reported through the value-table reader is a signed
// 32-bit value (low == high); the host's facts give 64-bit values, ranges and table names.
using FilterValue = FieldValue;
using FilterValueTable = std::vector<FilterValue>;

struct FilterState {
    FilterState(TokenFinder finder, FilterAnalyzer::ValueTableReader reader,
                FilterAnalyzer::FieldFactsReader factsReader = {})
        : finder(std::move(finder)),
          reader(std::move(reader)),
          factsReader(std::move(factsReader)) {}

    // The value table of definition (empty when it has none, or there is no reader). The
    // reference stays valid for the state's life. Thread-safe.
    const FilterValueTable& Values(const TokenDefinition& definition) const;

    // The type the host tells of definition; Unknown when it tells none. Thread-safe.
    FieldType TypeOf(const TokenDefinition& definition) const;
    // The current name the host tells of a name the catalogue lacks (an alias), or empty.
    // Thread-safe.
    std::string AliasOf(std::string_view name) const;
    // name with a first component that is an old protocol's name told as an alias read as the
    // current one (bootp.option.t: dhcp.option.t), so that a name being typed under an alias
    // can be seen to go on; empty when the first component is no alias, or there is no dot.
    std::string UnaliasedName(std::string_view name) const;

    // The near matches of an unknown name (NearMatchesFolded), kept for the names met last: a
    // filter toolbar analyses the same mistyped name at every keystroke until it is fixed.
    // Thread-safe.
    std::vector<std::shared_ptr<TokenDefinition>> NearMatches(std::string_view name) const;

    // The state of a moved-from analyzer: an empty catalogue, no reader.
    static const FilterState& Empty();

    TokenFinder finder;
    FilterAnalyzer::ValueTableReader reader;
    FilterAnalyzer::FieldFactsReader factsReader;

  private:
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    mutable std::mutex mMutex;
    mutable std::unordered_map<std::string, std::unique_ptr<FilterValueTable>, StringHash,
                               std::equal_to<>>
        mTables;
    // The facts of designators of the catalogue, read once each (none told: nullopt).
    // REQUIRES: factsReader.
    const std::optional<FieldFacts>& Facts(std::string_view designator) const;
    mutable std::mutex mFactsMutex;
    mutable std::unordered_map<std::string, std::unique_ptr<std::optional<FieldFacts>>, StringHash,
                               std::equal_to<>>
        mFacts;
    static constexpr std::size_t kNearKept = 256;  // names whose near matches are kept
    mutable std::mutex mNearMutex;
    mutable std::unordered_map<std::string, std::vector<std::shared_ptr<TokenDefinition>>,
                               StringHash, std::equal_to<>>
        mNear;
};

}  // namespace Halvik::Dorrant::IP::internal
