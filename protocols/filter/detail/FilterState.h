// What an analyzer and its copies share: the finder, the host's value-table reader, and the value
// tables read so far (each read once, under the state's lock; kept for the state's life).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filter/FilterAnalyzer.h"

namespace Halvik::Dorrant::IP::internal {

// One value of a field's table: its number (as the host reports it, 32 bits) and its name.
struct FilterValue {
    std::int32_t value = 0;
    std::string name;
};
using FilterValueTable = std::vector<FilterValue>;

struct FilterState {
    FilterState(TokenFinder finder, FilterAnalyzer::ValueTableReader reader)
        : finder(std::move(finder)), reader(std::move(reader)) {}

    // The value table of definition (empty when it has none, or there is no reader). The
    // reference stays valid for the state's life. Thread-safe.
    const FilterValueTable& Values(const TokenDefinition& definition) const;

    // The near matches of an unknown name (NearMatchesFolded), kept for the names met last: a
    // filter toolbar analyses the same mistyped name at every keystroke until it is fixed.
    // Thread-safe.
    std::vector<std::shared_ptr<TokenDefinition>> NearMatches(std::string_view name) const;

    // The state of a moved-from analyzer: an empty catalogue, no reader.
    static const FilterState& Empty();

    TokenFinder finder;
    FilterAnalyzer::ValueTableReader reader;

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
    static constexpr std::size_t kNearKept = 256;  // names whose near matches are kept
    mutable std::mutex mNearMutex;
    mutable std::unordered_map<std::string, std::vector<std::shared_ptr<TokenDefinition>>,
                               StringHash, std::equal_to<>>
        mNear;
};

}  // namespace Halvik::Dorrant::IP::internal
