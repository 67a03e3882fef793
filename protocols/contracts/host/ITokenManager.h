// The host's lookup of token definitions by designator.
//
// Implemented by TokenManager. Returns shared definitions, or an empty pointer when nothing is
// found; never throws of its own.
//
// The one virtual lookup takes an optional view. A text (a string literal, a const char* that
// may be null, a std::string, a std::string_view) takes one of the inline overloads below, which
// are no virtual functions, so the interface's table of virtual functions is the host's as
// ever. The const char* one makes a null pointer an absent designator rather than measure it.
// All three build the optional in the caller's argument slot with one 16-byte store of the
// view and one of the flag: the optional a compiler builds itself is written in pieces and read
// back whole before the call, which stalls the caller's loop about as long as a lookup takes.
// A class that implements the interface and declares its own FindDefinition hides these
// overloads in calls on the class itself: declare `using ITokenManager::FindDefinition;` there,
// or call through ITokenManager&.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "contracts/host/ITokenDefinition.h"

namespace Halvik::Dorrant::IP {

class ITokenManager {
  public:
    // The definition named by designator, or empty. An absent designator finds nothing.
    virtual std::shared_ptr<ITokenDefinition> FindDefinition(
        std::optional<std::string_view> designator) = 0;

    // The same for a NUL-terminated text; a null pointer is an absent designator (nothing found).
    std::shared_ptr<ITokenDefinition> FindDefinition(const char* designator) {
        return designator ? FindDefinition(std::string_view(designator))
                          : FindDefinition(std::optional<std::string_view>());
    }
    // The same for a present text.
    std::shared_ptr<ITokenDefinition> FindDefinition(const std::string& designator) {
        return FindDefinition(std::string_view(designator));
    }
    std::shared_ptr<ITokenDefinition> FindDefinition(std::string_view designator) {
        return FindDefinition(Present(designator));
    }

  private:
    // std::optional<std::string_view>(text), made whole in registers (see above) where the
    // layout of the standard library's optional is known; as the compiler makes it elsewhere.
    static std::optional<std::string_view> Present(std::string_view text) noexcept {
#if defined(__GLIBCXX__) && defined(__x86_64__)
        // libstdc++: the view's size, its data, then the engaged flag in the next byte; 24 bytes.
        using Pair = unsigned long long __attribute__((vector_size(16)));
        struct Raw {
            Pair view;
            unsigned long long engaged;
        };
        static_assert(sizeof(std::optional<std::string_view>) == 24);
        const Raw raw{Pair{text.size(), reinterpret_cast<unsigned long long>(text.data())}, 1};
        static_assert(sizeof(Raw) == 32);  // Pair is 16-aligned: copied from its first 24 bytes
        std::optional<std::string_view> made;
        std::memcpy(static_cast<void*>(&made), &raw, sizeof made);
        return made;
#else
        return text;
#endif
    }

  protected:
    ITokenManager() = default;
    ITokenManager(const ITokenManager&) = default;
    ITokenManager& operator=(const ITokenManager&) = default;
    ~ITokenManager() = default;
};

}  // namespace Halvik::Dorrant::IP
