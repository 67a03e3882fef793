// What a TokenDefinition is built from: the six native reads of one definition, made in their
// order, with the texts held in the reading's own buffers and the scope looked up. A walk reads
// a definition first and builds it only when its designator is not in the cache yet, so that a
// definition met twice costs no allocation; the public constructor reads and builds at once.
//
// A reading holds views into itself: it is neither copied nor moved. A ScopeMemo remembers the
// last scope a walk found, so that the fields of one protocol (which a model lists together) make
// one protocol lookup between them. Found scopes never change in a cache that only grows, so the
// memo's answer is the lookup's. Neither throws, except std::bad_alloc where noted.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/TokenDefinition.h"
#include "contracts/kosm/ITokenDefinition.h"
#include "contracts/kosm/Types.h"

namespace Halvik::Dorrant::IP {

class TokenManager;

namespace internal {

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): mText is read only after it is written
struct ScopeMemo {
    // The scope of protocol designator protocol, from manager or, when it is the last one found,
    // from the memo. Throws what the manager's lookup throws (std::bad_alloc).
    std::shared_ptr<TokenDefinition> Find(const TokenManager& manager, std::string_view protocol);

    std::array<char, KOSM::kTextCapacity> mText;  // only mSize bytes are ever read
    std::size_t mSize = 0;
    std::shared_ptr<TokenDefinition> mScope;  // null until a scope was found
};

struct DefinitionReading {
    // Reads tokenDefinition (null: nothing is read and every property keeps its default) as
    // TokenDefinition's constructor documents; memo, when given, serves the scope lookup.
    // Throws what the manager's scope lookup throws (std::bad_alloc) only.
    DefinitionReading(const TokenManager* manager, KOSM::ITokenDefinition* tokenDefinition,
                      ScopeMemo* memo);
    DefinitionReading(const DefinitionReading&) = delete;
    DefinitionReading& operator=(const DefinitionReading&) = delete;

    TokenType mTokenType = TokenType::ProtocolField;
    TokenFormat mTokenFormat = TokenFormat::Default;
    // The designator as the definition keeps it (qualified by the scope when there is one).
    std::optional<std::string_view> mDesignator;
    std::optional<std::string_view> mDisplayName;
    std::shared_ptr<TokenDefinition> mScope;

    // Where the texts stand; only the bytes written are read, so none is zeroed.
    std::array<char, KOSM::kTextCapacity> mOwn;                // the own designator
    std::array<char, KOSM::kTextCapacity> mDisplay;            // the display name
    std::array<char, 2 * KOSM::kTextCapacity + 1> mQualified;  // scope, dot, own designator
};

}  // namespace internal
}  // namespace Halvik::Dorrant::IP
