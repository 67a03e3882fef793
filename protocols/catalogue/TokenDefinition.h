// TokenDefinition: one token of the network model (a protocol, a protocol field, a socket
// property or a packet type) as the host sees it.
//
// Built from one native definition, which is read completely in the constructor and never kept:
// afterwards the object holds no native pointer and never changes, so its properties may be read
// from any thread. Definitions are shared through std::shared_ptr; a definition shares ownership
// of its Scope and does not own the manager it was built with (the manager is used only while
// the constructor runs).
//
// Nothing is thrown of its own: a native read that fails leaves its property absent or at its
// default. Absent text (std::nullopt) is distinct from empty text ("").
//
// The virtual operations are the two host-interface reads and, after them, the destructor, so
// that std::unique_ptr, std::optional and std::make_shared hold a definition without a warning
// while the host's slots stay where ITokenDefinition puts them. The two reads are final: called on
// a TokenDefinition they are direct calls (inline), never a read of the table of virtual
// functions. Type and format sit next to that table's pointer, so that a walk over definitions
// that reads them touches one cache line of each.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ProtocolsExport.h"
#include "catalogue/TokenType.h"
#include "contracts/Lifetime.h"
#include "contracts/host/ITokenDefinition.h"
#include "contracts/host/TokenFormat.h"
#include "contracts/kosm/ITokenDefinition.h"
#include "contracts/kosm/Types.h"
#include "contracts/sequence/IEnumerableOf.h"
#include "values/TokenValueDefinition.h"

namespace Halvik::Dorrant::IP {

class DesignatorMap;
class TokenManager;
namespace internal {
struct DefinitionReading;
template <class T>
struct ExactTypeAllocator;
}  // namespace internal

class HDIP_PROTOCOLS_EXPORT TokenDefinition : public ITokenDefinition {
  public:
    // Reads tokenDefinition (which may be null: the definition then keeps every default) with
    // its designator, display name, type, format and protocol. With a manager, looks the
    // protocol up there by its native designator; when found, it becomes the Scope and the
    // designator is qualified as "<scope designator>.<own designator>". Without a manager there
    // is never a scope. Makes at most six native calls through one 200-byte buffer.
    // REQUIRES: manager, when given, is usable from this thread for the constructor's duration.
    // Throws std::bad_alloc only when memory runs out.
    TokenDefinition(const TokenManager* manager, KOSM::ITokenDefinition* tokenDefinition);

    TokenDefinition(const TokenDefinition&) = default;
    TokenDefinition& operator=(const TokenDefinition&) = delete;
    virtual ~TokenDefinition() = default;

    // The designator, qualified by the scope's designator when a scope was found; absent when
    // the native read failed and no scope was found.
    const std::optional<std::string>& Designator() const HDIP_LIFETIMEBOUND final {
        return mDesignator;
    }

    // The display name; absent when the native read failed.
    const std::optional<std::string>& DisplayName() const HDIP_LIFETIMEBOUND final {
        return mDisplayName;
    }

    // Always the empty text.
    std::string Description() const { return {}; }

    TokenType Type() const noexcept { return mTokenType; }
    TokenFormat Format() const noexcept { return mTokenFormat; }

    // The protocol definition this token belongs to: the very object in its manager's protocol
    // cache, or empty.
    const std::shared_ptr<TokenDefinition>& Scope() const noexcept HDIP_LIFETIMEBOUND {
        return mScopeDefinition;
    }

    // A new, empty sequence on every read, owned by the pointer returned (two reads give two
    // distinct objects); nothing ever fills it, the native definition having no value table to
    // give. Hold the pointer while walking it: `for (auto& v : *definition->Values())` walks a
    // sequence that is freed before the loop's first step (contracts/Lifetime.h); write
    // `auto values = definition->Values(); for (auto& v : *values)`, or range-for over the
    // pointer itself, `for (auto& v : definition->Values())`. Throws std::bad_alloc only.
    std::shared_ptr<IEnumerableOf<TokenValueDefinition>> Values() const;

    // Native token type code to TokenType: 1 to 4 are Protocol, ProtocolField, SocketProperty,
    // PacketType; any other code is ProtocolField.
    static TokenType GetTokenType(KOSM::VTokenType type) noexcept;

    // Native format code to TokenFormat: 0 to 8 give 3, 4, 5, 6, 7, 8, 9, 2, 1; any other
    // code gives 0.
    static TokenFormat GetTokenFormat(KOSM::VTokenFormat format) noexcept;

  private:
    friend class DesignatorMap;
    // A manager's walk reads a definition before it builds it
    // (catalogue/detail/DefinitionReading.h).
    template <class T>
    friend struct internal::ExactTypeAllocator;
    explicit TokenDefinition(internal::DefinitionReading&& reading);

    // The manager given to the constructor is used there only and not kept.
    TokenType mTokenType = TokenType::ProtocolField;
    TokenFormat mTokenFormat = TokenFormat::Default;
    std::optional<std::string> mDesignator;
    std::shared_ptr<TokenDefinition> mScopeDefinition;
    std::optional<std::string> mDisplayName;
};

}  // namespace Halvik::Dorrant::IP
