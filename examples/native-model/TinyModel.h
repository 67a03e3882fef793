// TinyModel: a complete native network model of a few protocols, written against the library's
// installed headers alone. It is the example of docs/native-model.md: copy it as the shape of a
// host's own model.
//
// Ownership: the model owns its definitions and every iterator it hands out until that iterator
// is given back. The library borrows the model and never deletes anything of it.
// Threading: one thread at a time, as the library calls it.
// Failures: every operation answers a result code and throws nothing across the boundary.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "contracts/kosm/INetworkModel.h"
#include "contracts/kosm/IValueTableDefinition.h"

namespace tiny {

// Failure codes of this model. The library treats every non-zero result alike; distinct codes
// only help whoever debugs the model.
inline constexpr KOSM::VResult kBadArgument = -1;     // a null out-parameter or buffer
inline constexpr KOSM::VResult kEnd = 1;              // Next past the last definition
inline constexpr KOSM::VResult kNoCurrent = 2;        // GetCurrent before the first Next
inline constexpr KOSM::VResult kTextTooLong = 3;      // the text and its NUL exceed the capacity
inline constexpr KOSM::VResult kOutOfMemory = 4;      // no iterator could be made
inline constexpr KOSM::VResult kNotImplemented = 5;   // a reserved slot

class TinyModel;

// One native definition: a protocol (type 1) or a token of a protocol (types 2 to 4).
class Definition final : public KOSM::ITokenDefinition {
  public:
    Definition(TinyModel& model, KOSM::VTokenType type, std::string designator,
               std::string displayName, KOSM::VTokenFormat format, int protocol);

    KOSM::VResult Reserved0() override { return kNotImplemented; }
    KOSM::VResult GetDesignator(std::uint32_t capacity, char* buffer) override;
    KOSM::VResult GetType(KOSM::VTokenType* type) override;
    KOSM::VResult GetFormat(KOSM::VTokenFormat* format) override;
    KOSM::VResult Reserved4() override { return kNotImplemented; }
    KOSM::VResult GetDisplayName(std::uint32_t capacity, char* buffer) override;
    KOSM::VResult Reserved6() override { return kNotImplemented; }
    KOSM::VResult Reserved7() override { return kNotImplemented; }
    KOSM::VResult GetProtocol(KOSM::ITokenDefinition** protocol) override;

    KOSM::VTokenType Type() const noexcept { return mType; }
    const std::string& Designator() const noexcept { return mDesignator; }

  private:
    TinyModel& mModel;
    KOSM::VTokenType mType;
    std::string mDesignator;  // a field's own designator: "port", not "tcp.port"
    std::string mDisplayName;
    KOSM::VTokenFormat mFormat;
    int mProtocol;  // index of the protocol's definition in the model, or -1 for none
};

class TinyModel final : public KOSM::INetworkModel {
  public:
    TinyModel();  // Ethernet, IPv4, TCP and UDP with a few fields, ip.proto's value table
    TinyModel(const TinyModel&) = delete;
    TinyModel& operator=(const TinyModel&) = delete;
    ~TinyModel();

    KOSM::VResult Reserved0() override { return kNotImplemented; }
    KOSM::VResult Reserved1() override { return kNotImplemented; }
    KOSM::VResult CreateDefinitionIterator(std::uint32_t selector, KOSM::VTokenType type,
                                           KOSM::IDefinitionIterator** iterator) override;
    KOSM::VResult ReleaseDefinitionIterator(KOSM::IDefinitionIterator* iterator) override;

    // Hands every value of the named field's value table to sink, one call per value, and
    // answers how many values it handed over (0 for a field without a table).
    int ReportValueTable(const std::string& field, KOSM::IValueTableDefinition& sink) const;

    const std::deque<Definition>& Definitions() const noexcept { return mDefinitions; }
    KOSM::ITokenDefinition* At(int index) noexcept;
    int LiveIterators() const noexcept { return mLiveIterators; }

  private:
    int Add(KOSM::VTokenType type, std::string designator, std::string displayName,
            KOSM::VTokenFormat format = 0, int protocol = -1);

    std::deque<Definition> mDefinitions;  // a deque: definitions never move once added
    int mLiveIterators = 0;
};

}  // namespace tiny
