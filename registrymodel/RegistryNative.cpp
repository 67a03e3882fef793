// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
#include "RegistryNative.h"

#include <epan/proto.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "FieldFormat.h"

namespace registrymodel {

namespace {

using memorymodel::FieldBase;

constexpr std::size_t kBases = 6;
std::array<std::array<KOSM::VTokenFormat, kBases>, FT_NUM_TYPES> gFormats{};

FieldBase BaseOf(int display) noexcept {
    switch (FIELD_DISPLAY(display)) {
        case BASE_DEC:
            return FieldBase::Decimal;
        case BASE_HEX:
            return FieldBase::Hexadecimal;
        case BASE_OCT:
            return FieldBase::Octal;
        case BASE_DEC_HEX:
            return FieldBase::DecimalHexadecimal;
        case BASE_HEX_DEC:
            return FieldBase::HexadecimalDecimal;
        default:
            return FieldBase::Other;
    }
}

bool IsContinuationByte(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

void PrepareFormats() {
    for (int type = 0; type < FT_NUM_TYPES; ++type) {
        const char* name = ftype_name(static_cast<ftenum_t>(type));
        for (std::size_t base = 0; base < kBases; ++base) {
            gFormats[static_cast<std::size_t>(type)][base] =
                memorymodel::FieldFormatCode(name ? name : "", static_cast<FieldBase>(base));
        }
    }
}

bool IsIntegerType(int type) noexcept {
    const auto ft = static_cast<ftenum_t>(type);
    return (IS_FT_INT(ft) || IS_FT_UINT(ft)) && ft != FT_FRAMENUM;
}

std::vector<const header_field_info*> RegistrationsOf(const header_field_info* found) {
    std::vector<const header_field_info*> registrations;
    const header_field_info* first = found;
    while (first->same_name_prev_id != -1) {
        const header_field_info* previous =
            proto_registrar_get_nth(static_cast<guint>(first->same_name_prev_id));
        if (!previous || previous == found) break;
        first = previous;
    }
    for (const header_field_info* field = first; field; field = field->same_name_next) {
        registrations.push_back(field);
        if (field->same_name_next == first) break;
    }
    std::sort(registrations.begin(), registrations.end(),
              [](const auto* a, const auto* b) { return a->id < b->id; });
    return registrations;
}

KOSM::VTokenFormat FormatOf(const header_field_info& field) noexcept {
    const int type = field.type;
    if (type < 0 || type >= FT_NUM_TYPES) return 0;
    // A dump names a base for integer types only; the display of any other type is not a base
    // (a boolean's is its bit width).
    const FieldBase base = IsIntegerType(type) ? BaseOf(field.display) : FieldBase::Other;
    return gFormats[static_cast<std::size_t>(type)][static_cast<std::size_t>(base)];
}

KOSM::VResult WriteWhole(const char* text, std::uint32_t capacity, char* buffer) noexcept {
    if (!buffer) return RegistryModel::kBadArgument;
    if (!text) return RegistryModel::kNoText;
    const std::size_t size = std::strlen(text);
    if (size >= capacity) return RegistryModel::kTextTooLong;
    std::memcpy(buffer, text, size + 1);
    return KOSM::kSuccess;
}

KOSM::VResult WriteFitting(const char* text, std::uint32_t capacity, char* buffer) noexcept {
    if (!buffer || capacity == 0) return RegistryModel::kBadArgument;
    if (!text) return RegistryModel::kNoText;
    std::size_t size = strnlen(text, capacity);
    if (size == capacity) {
        size = capacity - 1;
        while (size > 0 && IsContinuationByte(text[size])) --size;
    }
    std::memcpy(buffer, text, size);
    buffer[size] = '\0';
    return KOSM::kSuccess;
}

// ---- ProtocolDefinition

void ProtocolDefinition::Set(int id) noexcept {
    mProtocol = find_protocol_by_id(id);
    mFilterName = proto_get_protocol_filter_name(id);
}

KOSM::VResult ProtocolDefinition::GetDesignator(std::uint32_t capacity, char* buffer) {
    return WriteWhole(mFilterName, capacity, buffer);
}

KOSM::VResult ProtocolDefinition::GetType(KOSM::VTokenType* type) {
    return Put(type, KOSM::kProtocolType);
}

KOSM::VResult ProtocolDefinition::GetFormat(KOSM::VTokenFormat* format) {
    return Put(format, KOSM::VTokenFormat{0});
}

KOSM::VResult ProtocolDefinition::GetDisplayName(std::uint32_t capacity, char* buffer) {
    return WriteFitting(mProtocol ? proto_get_protocol_long_name(mProtocol) : nullptr, capacity,
                        buffer);
}

KOSM::VResult ProtocolDefinition::GetProtocol(KOSM::ITokenDefinition** protocol) {
    return Put(protocol, static_cast<KOSM::ITokenDefinition*>(nullptr));
}

// ---- FieldDefinition

void FieldDefinition::Set(const header_field_info* field, ProtocolDefinition* protocol,
                          std::size_t ownOffset, bool asProtocol) noexcept {
    mField = field;
    mProtocol = protocol;
    mOwnOffset = ownOffset;
    mAsProtocol = asProtocol;
}

KOSM::VResult FieldDefinition::GetDesignator(std::uint32_t capacity, char* buffer) {
    return WriteWhole(mField->abbrev ? mField->abbrev + mOwnOffset : nullptr, capacity, buffer);
}

KOSM::VResult FieldDefinition::GetType(KOSM::VTokenType* type) {
    return Put(type, mAsProtocol ? KOSM::kProtocolType : KOSM::kProtocolFieldType);
}

KOSM::VResult FieldDefinition::GetFormat(KOSM::VTokenFormat* format) {
    return Put(format, mAsProtocol ? KOSM::VTokenFormat{0} : FormatOf(*mField));
}

KOSM::VResult FieldDefinition::GetDisplayName(std::uint32_t capacity, char* buffer) {
    return WriteFitting(mField->name, capacity, buffer);
}

KOSM::VResult FieldDefinition::GetProtocol(KOSM::ITokenDefinition** protocol) {
    return Put(protocol, static_cast<KOSM::ITokenDefinition*>(mProtocol));
}

// ---- ProtocolIterator

KOSM::VResult ProtocolIterator::Next() {
    if (mState == State::After) return RegistryModel::kEnd;
    const int id = mState == State::Before ? proto_get_first_protocol(&mCookie)
                                           : proto_get_next_protocol(&mCookie);
    if (id < 0) {
        mState = State::After;
        return RegistryModel::kEnd;
    }
    mCurrent.Set(id);
    mState = State::On;
    return KOSM::kSuccess;
}

KOSM::VResult ProtocolIterator::GetCurrent(KOSM::ITokenDefinition** definition) {
    if (!definition) return RegistryModel::kBadArgument;
    if (mState != State::On) return RegistryModel::kNoCurrent;
    *definition = &mCurrent;
    return KOSM::kSuccess;
}

// ---- ByNameAnswers

const header_field_info* ByNameAnswers::Of(const header_field_info* field) noexcept {
    if (!field->abbrev || (!field->same_name_next && field->same_name_prev_id == -1)) return field;
    const auto id = static_cast<std::size_t>(field->id);
    if (id < mAnswers.size() && mAnswers[id]) return mAnswers[id];
    const header_field_info* named = proto_registrar_get_byname(field->abbrev);
    if (!named) named = field;
    try {
        // The chain of registrations of this abbreviation, from its first: they share the answer.
        const header_field_info* first = field;
        for (std::size_t steps = 0; first->same_name_prev_id != -1 && steps < 1000000; ++steps) {
            const header_field_info* previous =
                proto_registrar_get_nth(static_cast<guint>(first->same_name_prev_id));
            if (!previous || previous == field) break;
            first = previous;
        }
        for (const header_field_info* member = first; member; member = member->same_name_next) {
            const auto at = static_cast<std::size_t>(member->id);
            if (at >= mAnswers.size()) mAnswers.resize(std::max(at + 1, 2 * mAnswers.size()));
            if (mAnswers[at]) break;  // a loop, or a chain seen already
            mAnswers[at] = named;
        }
    } catch (const std::bad_alloc&) {
        // Not remembered: asked again next time.
    }
    return named;
}

// ---- FieldIterator

bool FieldIterator::EnterProtocol(int id) {
    for (; id >= 0; id = proto_get_next_protocol(&mProtocolCookie)) {
        if (header_field_info* field = proto_get_first_protocol_field(id, &mFieldCookie)) {
            mProtocolId = id;
            mProtocol.Set(id);
            mFilterNameSize = mProtocol.FilterName() ? std::strlen(mProtocol.FilterName()) : 0;
            Take(field);
            return true;
        }
    }
    return false;
}

void FieldIterator::Take(const header_field_info* field) noexcept {
    // A registration that shares its abbreviation with others reads as the one the registry's
    // by-name lookup answers, which is what the analyser's filters take that abbreviation for:
    // so every registration of an abbreviation reads the same, whichever a listing keeps.
    const header_field_info* shown = mAnswers.Of(field);
    if (shown != field && proto_registrar_is_protocol(shown->id)) {
        // The abbreviation is a protocol's filter name too (c15.tone: a protocol, and an
        // FT_PROTOCOL field of c15), and the by-name lookup answers the protocol.
        mCurrent.Set(shown, nullptr, 0, true);
        return;
    }
    ProtocolDefinition* protocol = &mProtocol;
    std::size_t filterNameSize = mFilterNameSize;
    if (shown != field && shown->parent != mProtocolId) {
        mOtherProtocol.Set(shown->parent);
        protocol = &mOtherProtocol;
        filterNameSize = protocol->FilterName() ? std::strlen(protocol->FilterName()) : 0;
    }
    const char* filterName = protocol->FilterName();
    const char* abbreviation = shown->abbrev;
    const bool qualified = filterName && abbreviation &&
                           std::strncmp(abbreviation, filterName, filterNameSize) == 0 &&
                           abbreviation[filterNameSize] == '.';
    if (qualified)
        mCurrent.Set(shown, protocol, filterNameSize + 1);
    else
        mCurrent.Set(shown, nullptr, 0);
}

KOSM::VResult FieldIterator::Next() {
    bool on = false;
    switch (mState) {
        case State::After:
            return RegistryModel::kEnd;
        case State::Before:
            on = EnterProtocol(proto_get_first_protocol(&mProtocolCookie));
            break;
        case State::On:
            if (header_field_info* field =
                    proto_get_next_protocol_field(mProtocolId, &mFieldCookie)) {
                Take(field);
                on = true;
            } else {
                on = EnterProtocol(proto_get_next_protocol(&mProtocolCookie));
            }
            break;
    }
    mState = on ? State::On : State::After;
    return on ? KOSM::kSuccess : RegistryModel::kEnd;
}

KOSM::VResult FieldIterator::GetCurrent(KOSM::ITokenDefinition** definition) {
    if (!definition) return RegistryModel::kBadArgument;
    if (mState != State::On) return RegistryModel::kNoCurrent;
    *definition = &mCurrent;
    return KOSM::kSuccess;
}

}  // namespace registrymodel
