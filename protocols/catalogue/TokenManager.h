// TokenManager: the token catalogue of one native network model.
//
// The host creates one manager per model and asks it for protocol and protocol-field
// definitions by designator, or for listings of all of them:
//
//   TokenManager manager(model);
//   if (auto port = manager.FindTokenDefinition("tcp.port")) {
//       // port->Designator() == "tcp.port", port->Scope() is the "tcp" protocol
//   }
//
// Caching. Nothing happens at construction. The first request walks the model's protocols
// (native type 1) into the protocol cache; a request that needs fields then walks the protocol
// fields (native type 2) into the definitions cache. Each cache is walked once for the life of
// the manager and never refreshed: a manager keeps the catalogue as the model had it at first
// use. Afterwards lookups and listings make no native call and lookups make no heap allocation.
// A field whose protocol is in the protocol cache is entered as "<protocol>.<field>" with that
// protocol as its Scope; others keep their own designator. The first definition met with a
// designator wins; definitions without a designator are left out.
//
// Which cache a lookup reads. FindTokenDefinition and FindDefinition count the parts of the
// designator (dots + 1). Exactly two parts ("tcp.port"): the definitions cache only. Any other
// count ("tcp", "tcp.flags.syn"): the definitions cache first, then the protocol cache, so that
// both a protocol and a field with a dotted own designator can be found. FindProtocolDefinition
// reads only the protocol cache. All lookups are exact and case-sensitive.
//
// Ownership and lifetime. The manager borrows the model: it never releases it, and the model must
// outlive the manager and every enumerator made over it. Definitions and listings returned are
// shared with the caches and stay valid, with the same contents, after the manager is destroyed.
// A definition's Scope is kept alive by the definition. The manager keeps one listing per cache
// and hands out shares of it, so `for (const auto& d : *manager.Definitions())` is sound while the
// manager lives, and `for (const auto& d : manager.Definitions())` also after it is gone. Range-for
// over a temporary manager's listing, `*TokenManager(&model).Definitions()`, reads a listing that
// is already gone: keep the manager in a variable (contracts/sequence/IEnumerableOf.h says why).
//
// Threading. A manager may be used from any number of threads at once, first use included. The
// first request that needs a cache walks the model on its own thread while holding the manager's
// lock; other threads that need that cache meanwhile wait for the walk and then read the complete
// cache, so each cache is walked once and the model is called by one thread at a time. A
// re-entrant call from the walking thread (a TokenDefinition constructor asking for its scope) is
// answered from the cache as filled so far. Once a cache is complete, a lookup in it takes no
// lock and makes no atomic read-modify-write of the manager's state (one acquire load a cache);
// the shared pointer it returns counts its reference as every copy does. A host that uses one
// thread sees the same native calls in the same order as ever. Enumerators of a listing are used
// from one thread at a time; definitions and complete listings may be read from any thread.
//
// Failures. Nothing is thrown of its own and nothing is logged; native failures show as missing
// entries and are not retried. When memory runs out during a walk, std::bad_alloc propagates to
// the walking thread after the native iterator has been handed back; that cache is then left
// absent, so that a later request (a waiting thread's included) walks the model again. No thread
// ever reads a cache that a failed walk left half filled.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ProtocolsExport.h"
#include "catalogue/DesignatorMap.h"
#include "catalogue/TokenDefinition.h"
#include "contracts/Lifetime.h"
#include "contracts/host/ITokenManager.h"
#include "contracts/kosm/INetworkModel.h"
#include "contracts/sequence/IEnumerableOf.h"

namespace Halvik::Dorrant::IP {

namespace internal {
class CacheListing;
}

class HDIP_PROTOCOLS_EXPORT TokenManager : public ITokenManager {
  public:
    // Stores networkModel (which may be null) and does nothing else: no native call, no cache.
    explicit TokenManager(KOSM::INetworkModel* networkModel) noexcept;

    TokenManager(const TokenManager&) = delete;
    TokenManager& operator=(const TokenManager&) = delete;

    // Virtual, so that std::unique_ptr, std::optional and std::make_shared hold a manager without
    // a warning. Its vtable slots come after FindDefinition's, which keeps the host's slot.
    virtual ~TokenManager();

    // Returns exactly what FindTokenDefinition returns, as the host interface.
    std::shared_ptr<ITokenDefinition> FindDefinition(
        std::optional<std::string_view> designator) override;
    // A null pointer is an absent designator. These and the interface's own inline overloads
    // (contracts/host/ITokenManager.h) take a text without building an optional.
    std::shared_ptr<ITokenDefinition> FindDefinition(const char* designator) {
        return FindTokenDefinition(designator);
    }
    std::shared_ptr<ITokenDefinition> FindDefinition(std::string_view designator) {
        return FindTokenDefinition(designator);
    }
    std::shared_ptr<ITokenDefinition> FindDefinition(const std::string& designator) {
        return FindTokenDefinition(designator);
    }

    // The definition whose designator is designator, or empty (absent designator included).
    // Lookups are read-only: a const manager answers them (its caches are filled on first use
    // all the same). The text and string overloads hand the text over in registers, so that a
    // caller that holds one builds no optional; all of them are inline around one call into the
    // library.
    std::shared_ptr<TokenDefinition> FindTokenDefinition(
        std::optional<std::string_view> designator) const {
        return designator ? FindTokenDefinition(*designator) : nullptr;
    }
    std::shared_ptr<TokenDefinition> FindTokenDefinition(std::string_view designator) const {
        if (const auto* found = FindEntry(designator)) return *found;
        return nullptr;
    }
    std::shared_ptr<TokenDefinition> FindTokenDefinition(const std::string& designator) const {
        return FindTokenDefinition(std::string_view(designator));
    }
    // A null pointer is an absent designator: none, as for std::nullopt.
    std::shared_ptr<TokenDefinition> FindTokenDefinition(const char* designator) const {
        return designator ? FindTokenDefinition(std::string_view(designator)) : nullptr;
    }

    // The protocol whose designator is protocolDesignator, or empty.
    std::shared_ptr<TokenDefinition> FindProtocolDefinition(
        std::optional<std::string_view> protocolDesignator) const {
        return protocolDesignator ? FindProtocolDefinition(*protocolDesignator) : nullptr;
    }
    std::shared_ptr<TokenDefinition> FindProtocolDefinition(
        std::string_view protocolDesignator) const {
        if (const auto* found = FindProtocolEntry(protocolDesignator)) return *found;
        return nullptr;
    }
    std::shared_ptr<TokenDefinition> FindProtocolDefinition(
        const std::string& protocolDesignator) const {
        return FindProtocolDefinition(std::string_view(protocolDesignator));
    }
    std::shared_ptr<TokenDefinition> FindProtocolDefinition(const char* protocolDesignator) const {
        return protocolDesignator ? FindProtocolDefinition(std::string_view(protocolDesignator))
                                  : nullptr;
    }

    // Every protocol field, in the model's order, each designator once. A view on the cache: no
    // copy, valid after the manager is gone. Every call hands out a share of the same view.
    std::shared_ptr<IEnumerableOf<TokenDefinition>> Definitions() const;

    // Every protocol, in the model's order, each designator once. A view on the cache.
    std::shared_ptr<IEnumerableOf<TokenDefinition>> Protocols() const;

    // The model given to the constructor. A manager made without a model answers with a model
    // of the library's own that fails every request (an empty model); it lives for the process.
    // The model is borrowed, never the manager's own: a const manager hands it out as it is.
    KOSM::INetworkModel& GetNetworkModel() const noexcept;

  protected:
    // Builds the protocol cache unless it exists, and returns it. Once complete: one acquire load.
    const DesignatorMap& ReloadProtocols() const HDIP_LIFETIMEBOUND {
        if (const auto* complete = mCompleteProtocols.load(std::memory_order_acquire)) {
            return *complete;
        }
        return FillProtocols();
    }

    // Builds the protocol cache, then the definitions cache, unless they exist; returns the
    // definitions cache. The definitions cache is only ever complete after the protocol cache.
    const DesignatorMap& ReloadDefinitions() const HDIP_LIFETIMEBOUND {
        if (const auto* complete = mCompleteDefinitions.load(std::memory_order_acquire)) {
            return *complete;
        }
        return FillDefinitions();
    }

  private:
    // The cache entries that the lookups copy their results from, or null.
    const std::shared_ptr<TokenDefinition>* FindEntry(std::string_view designator) const;
    const std::shared_ptr<TokenDefinition>* FindProtocolEntry(
        std::string_view protocolDesignator) const;
    // The protocol cache's part of a lookup that the definitions cache did not answer.
    const std::shared_ptr<TokenDefinition>* FindOtherEntry(std::string_view designator,
                                                           std::uint64_t hash) const;
    const DesignatorMap& FillProtocols() const;
    const DesignatorMap& FillDefinitions() const;
    const DesignatorMap& Walk(std::shared_ptr<internal::CacheListing>& cache,
                              std::atomic<const DesignatorMap*>& complete,
                              KOSM::VTokenType type) const;

    KOSM::INetworkModel* mNetworkModel;
    // The caches are filled on first use, a const manager's too: they are what a lookup reads,
    // not what the manager is, and every change to them is made under mFilling (see Threading).
    // Each cache's map lives inside its listing (catalogue/detail/CacheListing.h).
    mutable std::shared_ptr<internal::CacheListing> mCachedProtocolDefinitions;
    mutable std::shared_ptr<internal::CacheListing> mCachedDefinitions;
    // Each cache's map once it is complete, else null: what a lookup reads without the lock.
    mutable std::atomic<const DesignatorMap*> mCompleteProtocols{nullptr};
    mutable std::atomic<const DesignatorMap*> mCompleteDefinitions{nullptr};
    // Held while a cache is filled; recursive, so that the walking thread's own requests pass.
    mutable std::recursive_mutex mFilling;
};

}  // namespace Halvik::Dorrant::IP
