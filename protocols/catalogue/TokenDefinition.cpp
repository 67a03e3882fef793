#include "catalogue/TokenDefinition.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "catalogue/TokenManager.h"
#include "internal/EmptySequence.h"
#include "internal/FormatCodes.h"
#include "internal/NativeCall.h"
#include "values/TokenValueDefinition.h"

namespace Halvik::Dorrant::IP {

TokenDefinition::TokenDefinition(const TokenManager* manager,
                                 KOSM::ITokenDefinition* tokenDefinition) {
    if (!tokenDefinition) return;

    // One buffer serves every text read; it is zeroed once, before the first. The own designator
    // waits in a second one until its final form is known, so that the text a definition keeps
    // is allocated once (qualified or not): what a definition allocates is its object and its two
    // texts, no more.
    std::array<char, KOSM::kTextCapacity> buffer{};
    // Only the bytes copied into it are read: zeroing it would cost every definition 200 bytes.
    std::array<char, KOSM::kTextCapacity> own;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::optional<std::string_view> ownDesignator;
    if (tokenDefinition->GetDesignator(KOSM::kTextCapacity, buffer.data()) == KOSM::kSuccess) {
        const std::string_view text = internal::TextIn(buffer.data());
        std::memcpy(own.data(), text.data(), text.size());
        ownDesignator = std::string_view(own.data(), text.size());
    }
    mDisplayName = internal::ReadText(buffer.data(), [&](std::uint32_t capacity, char* text) {
        return tokenDefinition->GetDisplayName(capacity, text);
    });

    // The type and format reads are the two whose results are not examined: whatever code the
    // model left in the variable is mapped, 0 when it wrote nothing.
    KOSM::VTokenType type = 0;
    static_cast<void>(tokenDefinition->GetType(&type));
    mTokenType = GetTokenType(type);
    KOSM::VTokenFormat format = 0;
    static_cast<void>(tokenDefinition->GetFormat(&format));
    mTokenFormat = GetTokenFormat(format);

    auto* protocol = internal::FetchPointer<KOSM::ITokenDefinition>(
        [&](KOSM::ITokenDefinition** out) { return tokenDefinition->GetProtocol(out); });
    if (protocol && protocol->GetDesignator(KOSM::kTextCapacity, buffer.data()) == KOSM::kSuccess &&
        manager) {
        mScopeDefinition = manager->FindProtocolDefinition(internal::TextIn(buffer.data()));
    }
    if (!mScopeDefinition) {
        if (ownDesignator) mDesignator.emplace(*ownDesignator);
        return;
    }
    const std::string& scope = *mScopeDefinition->Designator();
    const std::string_view ownText = ownDesignator.value_or(std::string_view());
    std::string qualified;
    qualified.reserve(scope.size() + 1 + ownText.size());
    qualified.append(scope).append(1, '.').append(ownText);
    mDesignator = std::move(qualified);
}

std::shared_ptr<IEnumerableOf<TokenValueDefinition>> TokenDefinition::Values() const {
    return internal::SharedEmptySequence<TokenValueDefinition>();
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
