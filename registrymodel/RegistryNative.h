// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The native objects of RegistryModel: its definitions and iterators, each a thin view on the
// registry's own records (protocol_t, header_field_info), which live as long as libwireshark is
// set up. Not part of the model's interface; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RegistryModel.h"
#include "contracts/kosm/IDefinitionIterator.h"
#include "contracts/kosm/ITokenDefinition.h"

struct _header_field_info;
struct _protocol;

namespace registrymodel {

// Fills the table of format codes by field type and base. Called once, after the set-up.
void PrepareFormats();
// Whether fields of the type are integers with a display base and perhaps a value table: the
// character, signed and unsigned integer types (not frame numbers, whose "strings" say what the
// number refers to).
bool IsIntegerType(int type) noexcept;
// The native format code of a field (FieldFormat.h, from its type and display base).
KOSM::VTokenFormat FormatOf(const _header_field_info& field) noexcept;
// Every registration of found's abbreviation (found among them), in the order of registration:
// several dissectors may register one name, each with its own value table.
std::vector<const _header_field_info*> RegistrationsOf(const _header_field_info* found);

// Writes text and its NUL into buffer when both fit in capacity; else kTextTooLong, writing
// nothing.
KOSM::VResult WriteWhole(const char* text, std::uint32_t capacity, char* buffer) noexcept;
// Writes text and its NUL into buffer, the text cut at a UTF-8 character boundary to at most
// capacity - 1 bytes.
KOSM::VResult WriteFitting(const char* text, std::uint32_t capacity, char* buffer) noexcept;

// Shared answers of the definitions: the slots that are not used, and the out-parameter rule.
class RegistryDefinition : public KOSM::ITokenDefinition {
  public:
    KOSM::VResult Reserved0() final { return RegistryModel::kNotImplemented; }
    KOSM::VResult Reserved4() final { return RegistryModel::kNotImplemented; }
    KOSM::VResult Reserved6() final { return RegistryModel::kNotImplemented; }
    KOSM::VResult Reserved7() final { return RegistryModel::kNotImplemented; }

  protected:
    RegistryDefinition() = default;
    ~RegistryDefinition() = default;
    RegistryDefinition(const RegistryDefinition&) = default;
    RegistryDefinition& operator=(const RegistryDefinition&) = default;

    template <class T>
    static KOSM::VResult Put(T* out, T value) noexcept {
        if (!out) return RegistryModel::kBadArgument;
        *out = value;
        return KOSM::kSuccess;
    }
};

// A protocol: its filter name, long name, type 1, format 0, no protocol.
class ProtocolDefinition final : public RegistryDefinition {
  public:
    // Makes this the definition of the protocol with registry id `id`.
    void Set(int id) noexcept;
    const char* FilterName() const noexcept { return mFilterName; }

    KOSM::VResult GetDesignator(std::uint32_t capacity, char* buffer) override;
    KOSM::VResult GetType(KOSM::VTokenType* type) override;
    KOSM::VResult GetFormat(KOSM::VTokenFormat* format) override;
    KOSM::VResult GetDisplayName(std::uint32_t capacity, char* buffer) override;
    KOSM::VResult GetProtocol(KOSM::ITokenDefinition** protocol) override;

  private:
    _protocol* mProtocol = nullptr;
    const char* mFilterName = nullptr;
};

// A protocol field: its abbreviation less its protocol's filter name and "." (or the whole
// abbreviation and no protocol), its name, type 2 and the format of its type and base.
class FieldDefinition final : public RegistryDefinition {
  public:
    // Makes this the definition of field. protocol, when not null, is the definition of the
    // field's protocol, and the abbreviation starts with its filter name and ".".
    // asProtocol: field is a protocol's own record (the by-name answer of an abbreviation that
    // a protocol and a field share), read as that protocol: type 1, format 0, no protocol.
    void Set(const _header_field_info* field, ProtocolDefinition* protocol, std::size_t ownOffset,
             bool asProtocol = false) noexcept;

    KOSM::VResult GetDesignator(std::uint32_t capacity, char* buffer) override;
    KOSM::VResult GetType(KOSM::VTokenType* type) override;
    KOSM::VResult GetFormat(KOSM::VTokenFormat* format) override;
    KOSM::VResult GetDisplayName(std::uint32_t capacity, char* buffer) override;
    KOSM::VResult GetProtocol(KOSM::ITokenDefinition** protocol) override;

  private:
    const _header_field_info* mField = nullptr;
    ProtocolDefinition* mProtocol = nullptr;
    std::size_t mOwnOffset = 0;
    bool mAsProtocol = false;
};

// What every iterator of the model is: destroyed by the model when handed back.
class RegistryIterator : public KOSM::IDefinitionIterator {
  public:
    virtual ~RegistryIterator() = default;

  protected:
    RegistryIterator() = default;
};

// No definitions: the token types the registry has none of.
class EmptyIterator final : public RegistryIterator {
  public:
    KOSM::VResult Next() override { return RegistryModel::kEnd; }
    KOSM::VResult GetCurrent(KOSM::ITokenDefinition**) override {
        return RegistryModel::kNoCurrent;
    }
};

// Every protocol, in the registry's order.
class ProtocolIterator final : public RegistryIterator {
  public:
    KOSM::VResult Next() override;
    KOSM::VResult GetCurrent(KOSM::ITokenDefinition** definition) override;

  private:
    enum class State : std::uint8_t { Before, On, After };
    State mState = State::Before;
    void* mCookie = nullptr;
    ProtocolDefinition mCurrent;
};

// For a registration whose abbreviation others share, the registration the registry's by-name
// lookup answers for it (proto_registrar_get_byname); any other registration is its own answer.
// Remembered chain by chain, by registration id, for the rest of the process: the by-name lookup
// copies the name it was asked for each time.
class ByNameAnswers {
  public:
    const _header_field_info* Of(const _header_field_info* field) noexcept;

  private:
    std::vector<const _header_field_info*> mAnswers;  // by registration id; null: not asked yet
};

// Every field of every protocol, protocol by protocol.
class FieldIterator final : public RegistryIterator {
  public:
    explicit FieldIterator(ByNameAnswers& answers) noexcept : mAnswers(answers) {}
    KOSM::VResult Next() override;
    KOSM::VResult GetCurrent(KOSM::ITokenDefinition** definition) override;

  private:
    // Moves to the first field of the protocol at mProtocolCookie, or past protocols without
    // fields to the next one that has some; false at the end of the protocols.
    bool EnterProtocol(int id);
    void Take(const _header_field_info* field) noexcept;

    ByNameAnswers& mAnswers;
    enum class State : std::uint8_t { Before, On, After };
    State mState = State::Before;
    void* mProtocolCookie = nullptr;
    void* mFieldCookie = nullptr;
    int mProtocolId = -1;
    std::size_t mFilterNameSize = 0;
    ProtocolDefinition mProtocol;
    ProtocolDefinition mOtherProtocol;  // the protocol of a shared abbreviation's registration
    FieldDefinition mCurrent;
};

}  // namespace registrymodel
