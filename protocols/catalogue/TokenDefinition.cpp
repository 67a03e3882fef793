#include "catalogue/TokenDefinition.h"

#include <array>
#include <cassert>
#include <cstring>
#include <optional>
#include <string_view>

#include "catalogue/TokenManager.h"
#include "catalogue/detail/DefinitionReading.h"
#include "internal/EmptySequence.h"
#include "internal/FormatCodes.h"
#include "internal/NativeCall.h"
#include "values/TokenValueDefinition.h"

namespace Halvik::Dorrant::IP {

namespace internal {

std::shared_ptr<TokenDefinition> ScopeMemo::Find(const TokenManager& manager,
                                                 std::string_view protocol) {
    if (mScope && protocol == std::string_view(mText.data(), mSize)) return mScope;
    auto found = manager.FindProtocolDefinition(protocol);
    if (found) {
        std::memcpy(mText.data(), protocol.data(), protocol.size());
        mSize = protocol.size();
        mScope = found;
    }
    return found;
}

// Its text buffers are left unset: only the bytes copied into them are read.
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
DefinitionReading::DefinitionReading(const TokenManager* manager,
                                     KOSM::ITokenDefinition* tokenDefinition, ScopeMemo* memo) {
    if (!tokenDefinition) return;

    // One buffer serves every native text read; it is zeroed once, before the first. Each text
    // is copied out of it before the next read, into a buffer of the reading's own, so that the
    // definition (when one is built) allocates each of its texts once, in its final form.
    std::array<char, KOSM::kTextCapacity> buffer{};
    std::array<char, KOSM::kTextCapacity>& own = mOwn;
    std::optional<std::string_view> ownDesignator;
    if (tokenDefinition->GetDesignator(KOSM::kTextCapacity, buffer.data()) == KOSM::kSuccess) {
        const std::string_view text = internal::TextIn(buffer.data());
        std::memcpy(own.data(), text.data(), text.size());
        ownDesignator = std::string_view(own.data(), text.size());
    }
    mDisplayName = internal::ReadTextInto(
        mDisplay.data(), buffer.data(), [&](std::uint32_t capacity, char* text) {
            return tokenDefinition->GetDisplayName(capacity, text);
        });

    // The type and format reads are the two whose results are not examined: whatever code the
    // model left in the variable is mapped, 0 when it wrote nothing.
    KOSM::VTokenType type = 0;
    static_cast<void>(tokenDefinition->GetType(&type));
    mTokenType = TokenDefinition::GetTokenType(type);
    KOSM::VTokenFormat format = 0;
    static_cast<void>(tokenDefinition->GetFormat(&format));
    mTokenFormat = TokenDefinition::GetTokenFormat(format);

    auto* protocol = internal::FetchPointer<KOSM::ITokenDefinition>(
        [&](KOSM::ITokenDefinition** out) { return tokenDefinition->GetProtocol(out); });
    if (protocol && protocol->GetDesignator(KOSM::kTextCapacity, buffer.data()) == KOSM::kSuccess &&
        manager) {
        const std::string_view text = internal::TextIn(buffer.data());
        mScope = memo ? memo->Find(*manager, text) : manager->FindProtocolDefinition(text);
    }
    if (!mScope) {
        if (ownDesignator) mDesignator = ownDesignator;
        return;
    }
    const std::string& scope = *mScope->Designator();
    const std::string_view ownText = ownDesignator.value_or(std::string_view());
    // The scope was found by a text of at most kTextCapacity bytes, which is its designator:
    // the qualified designator fits in mQualified.
    const std::size_t size = scope.size() + 1 + ownText.size();
    assert(size <= mQualified.size());
    std::memcpy(mQualified.data(), scope.data(), scope.size());
    mQualified[scope.size()] = '.';
    if (!ownText.empty()) {  // an absent own designator's view has no bytes to copy
        std::memcpy(mQualified.data() + scope.size() + 1, ownText.data(), ownText.size());
    }
    mDesignator = std::string_view(mQualified.data(), size);
}

}  // namespace internal

namespace {

std::optional<std::string> TextOf(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return std::optional<std::string>(std::in_place, *text);
}

}  // namespace

TokenDefinition::TokenDefinition(const TokenManager* manager,
                                 KOSM::ITokenDefinition* tokenDefinition)
    : TokenDefinition(internal::DefinitionReading(manager, tokenDefinition, nullptr)) {}

TokenDefinition::TokenDefinition(internal::DefinitionReading&& reading)
    : mTokenType(reading.mTokenType),
      mTokenFormat(reading.mTokenFormat),
      mDesignator(TextOf(reading.mDesignator)),
      mScopeDefinition(std::move(reading.mScope)),
      mDisplayName(TextOf(reading.mDisplayName)) {}

std::shared_ptr<IEnumerableOf<TokenValueDefinition>> TokenDefinition::Values() const {
    return std::make_shared<internal::EmptySequence<TokenValueDefinition>>();
}

TokenType TokenDefinition::GetTokenType(KOSM::VTokenType type) noexcept {
    switch (type) {
        case 1:
            return TokenType::Protocol;
        case 3:
            return TokenType::SocketProperty;
        case 4:
            return TokenType::PacketType;
        default:
            return TokenType::ProtocolField;
    }
}

TokenFormat TokenDefinition::GetTokenFormat(KOSM::VTokenFormat format) noexcept {
    return internal::MapFormatCode(format, TokenFormat::Unknown);
}

}  // namespace Halvik::Dorrant::IP
