#include "TinyModel.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace tiny {

namespace {

// The library hands every text read a buffer of KOSM::kTextCapacity (200) bytes and says so in
// capacity. A text is written with its NUL; one that does not fit is refused rather than cut,
// since a cut designator would be found under a key that names nothing.
KOSM::VResult WriteText(const std::string& text, std::uint32_t capacity, char* buffer) {
    if (!buffer) return kBadArgument;
    if (text.size() + 1 > capacity) return kTextTooLong;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return KOSM::kSuccess;
}

// Walks the definitions of one type. It stands before the first until Next is called. A
// definition whose designator would not fit the library's buffer is stepped over: refused, it
// would be listed under its protocol's designator and "." alone.
class Iterator final : public KOSM::IDefinitionIterator {
  public:
    Iterator(TinyModel& model, KOSM::VTokenType type) noexcept : mModel(model), mType(type) {}

    KOSM::VResult Next() override {
        const auto& all = mModel.Definitions();
        for (++mAt; mAt < static_cast<int>(all.size()); ++mAt) {
            const Definition& at = all[static_cast<std::size_t>(mAt)];
            if (at.Type() == mType && at.Designator().size() < KOSM::kTextCapacity) {
                return KOSM::kSuccess;
            }
        }
        return kEnd;  // and again on every later call
    }

    KOSM::VResult GetCurrent(KOSM::ITokenDefinition** definition) override {
        if (!definition) return kBadArgument;
        if (mAt < 0 || mAt >= static_cast<int>(mModel.Definitions().size())) return kNoCurrent;
        *definition = mModel.At(mAt);  // valid until the next call on this iterator, and longer
        return KOSM::kSuccess;
    }

  private:
    TinyModel& mModel;
    KOSM::VTokenType mType;
    int mAt = -1;
};

struct Value {
    const char* field;
    const char* text;
    std::uint32_t value;
};

constexpr Value kValues[] = {
    {"ip.proto", "ICMP", 1}, {"ip.proto", "TCP", 6}, {"ip.proto", "UDP", 17},
    {"tcp.flags.syn", "Not set", 0}, {"tcp.flags.syn", "Set", 1},
};

}  // namespace

Definition::Definition(TinyModel& model, KOSM::VTokenType type, std::string designator,
                       std::string displayName, KOSM::VTokenFormat format, int protocol)
    : mModel(model),
      mType(type),
      mDesignator(std::move(designator)),
      mDisplayName(std::move(displayName)),
      mFormat(format),
      mProtocol(protocol) {}

KOSM::VResult Definition::GetDesignator(std::uint32_t capacity, char* buffer) {
    return WriteText(mDesignator, capacity, buffer);
}

KOSM::VResult Definition::GetDisplayName(std::uint32_t capacity, char* buffer) {
    return WriteText(mDisplayName, capacity, buffer);
}

KOSM::VResult Definition::GetType(KOSM::VTokenType* type) {
    if (!type) return kBadArgument;
    *type = mType;
    return KOSM::kSuccess;
}

KOSM::VResult Definition::GetFormat(KOSM::VTokenFormat* format) {
    if (!format) return kBadArgument;
    *format = mFormat;
    return KOSM::kSuccess;
}

KOSM::VResult Definition::GetProtocol(KOSM::ITokenDefinition** protocol) {
    if (!protocol) return kBadArgument;
    // A token with no protocol answers success with null: the library then leaves it unscoped.
    *protocol = mProtocol < 0 ? nullptr : mModel.At(mProtocol);
    return KOSM::kSuccess;
}

TinyModel::TinyModel() {
    const int eth = Add(1, "eth", "Ethernet II");
    Add(2, "type", "Type", 2, eth);  // format codes: 1 decimal, 2 hex, 6 text, 7 bytes, 8 boolean
    Add(2, "src", "Source", 7, eth);
    const int ip = Add(1, "ip", "Internet Protocol Version 4");
    Add(2, "proto", "Protocol", 1, ip);
    Add(2, "ttl", "Time to Live", 1, ip);
    const int tcp = Add(1, "tcp", "Transmission Control Protocol");
    Add(2, "port", "Source or Destination Port", 1, tcp);
    Add(2, "flags.syn", "Syn", 8, tcp);  // found as "tcp.flags.syn"
    const int udp = Add(1, "udp", "User Datagram Protocol");
    Add(2, "port", "Source or Destination Port", 1, udp);
    Add(3, "socket.rcvbuf", "Receive buffer size", 1);
    Add(4, "packet.frame", "Frame");
}

TinyModel::~TinyModel() = default;

int TinyModel::Add(KOSM::VTokenType type, std::string designator, std::string displayName,
                   KOSM::VTokenFormat format, int protocol) {
    mDefinitions.emplace_back(*this, type, std::move(designator), std::move(displayName), format,
                              protocol);
    return static_cast<int>(mDefinitions.size()) - 1;
}

KOSM::ITokenDefinition* TinyModel::At(int index) noexcept {
    return &mDefinitions[static_cast<std::size_t>(index)];
}

KOSM::VResult TinyModel::CreateDefinitionIterator(std::uint32_t /*selector*/,
                                                  KOSM::VTokenType type,
                                                  KOSM::IDefinitionIterator** iterator) {
    if (!iterator) return kBadArgument;
    // No exception may cross into the library's native call: allocation failure is a code.
    auto* made = new (std::nothrow) Iterator(*this, type);
    if (!made) return kOutOfMemory;
    *iterator = made;
    ++mLiveIterators;
    return KOSM::kSuccess;
}

KOSM::VResult TinyModel::ReleaseDefinitionIterator(KOSM::IDefinitionIterator* iterator) {
    if (!iterator) return kBadArgument;
    delete static_cast<Iterator*>(iterator);
    --mLiveIterators;
    return KOSM::kSuccess;
}

int TinyModel::ReportValueTable(const std::string& field, KOSM::IValueTableDefinition& sink) const {
    int reported = 0;
    for (const Value& value : kValues) {
        if (field != value.field) continue;
        // The value's bytes, least significant first, whatever the machine's byte order.
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(value.value), static_cast<unsigned char>(value.value >> 8),
            static_cast<unsigned char>(value.value >> 16),
            static_cast<unsigned char>(value.value >> 24)};
        KOSM::VValueDefinition record{};  // reserved members zero
        record.designator = value.text;   // read during the call only: a local is fine
        record.format = 1;
        record.valueSize = sizeof bytes;
        record.valueData = bytes;
        sink.AddValueDefinition(&record);
        ++reported;
    }
    return reported;
}

}  // namespace tiny
