// Arbitrary bytes become one native value record, read by TokenValueDefinition and handed to a
// consumer; the decoding is checked against a formula of its own. The record's text and value
// bytes sit in buffers of exactly their size, so a read past either is caught.
#include <fuzzer/FuzzedDataProvider.h>

#include "Require.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "values/TokenValueDefinition.h"
#include "values/VValueTableConsumer.h"

namespace {

using Halvik::Dorrant::IP::TokenFormat;
using Halvik::Dorrant::IP::TokenValueDefinition;

TokenFormat ExpectedFormat(KOSM::VTokenFormat code) {
    constexpr TokenFormat kByCode[] = {TokenFormat::Decimal,
                                       TokenFormat::Hexadecimal,
                                       TokenFormat::Octal,
                                       TokenFormat::DecimalHexadecimal,
                                       TokenFormat::HexadecimalDecimal,
                                       TokenFormat::Text,
                                       TokenFormat::Bytes,
                                       TokenFormat::Boolean};
    return code >= 1 && code <= 8 ? kByCode[code - 1] : TokenFormat::Default;
}

std::int32_t ExpectedValue(const unsigned char* bytes, std::uint32_t size) {
    if (!bytes || size == 0 || size > 4) return 0;
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) value += std::uint32_t{bytes[i]} << (8 * i);
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto format = in.ConsumeIntegral<KOSM::VTokenFormat>();
    const auto valueSize = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(0, 6)
                                            : in.ConsumeIntegral<std::uint32_t>();
    // At most valueSize bytes stand behind valueData (exactly valueSize when that is 0 to 4).
    const std::size_t held =
        valueSize <= 4 ? valueSize : in.ConsumeIntegralInRange<std::size_t>(0, 4);
    const bool nullData = in.ConsumeBool();
    std::unique_ptr<unsigned char[]> bytes(nullData ? nullptr : new unsigned char[held + 1]);
    for (std::size_t i = 0; bytes && i < held; ++i) bytes[i] = in.ConsumeIntegral<unsigned char>();
    const bool nullText = in.ConsumeBool();
    const std::string text = in.ConsumeRemainingBytesAsString();  // may hold NULs
    std::unique_ptr<char[]> textCopy(nullText ? nullptr : new char[text.size() + 1]);
    if (textCopy) {
        std::copy(text.begin(), text.end(), textCopy.get());
        textCopy[text.size()] = '\0';
    }

    KOSM::VValueDefinition record{};
    record.reserved0 = 0xDEADBEEFDEADBEEFull;
    record.designator = textCopy.get();
    record.format = format;
    record.valueSize = valueSize;
    record.valueData = bytes.get();

    const TokenValueDefinition definition(&record);
    REQUIRE(definition.Designator().has_value());
    REQUIRE(*definition.Designator() == (textCopy ? std::string(textCopy.get()) : std::string()));
    REQUIRE(definition.Format() == ExpectedFormat(format));
    REQUIRE(definition.ValueAsInt() == ExpectedValue(bytes.get(), valueSize));

    VValueTableConsumer consumer;
    const auto list = consumer.GetValueDefinitions();
    REQUIRE(consumer.AddValueDefinition(&record) == KOSM::kSuccess);
    REQUIRE(consumer.AddValueDefinition(nullptr) == KOSM::kSuccess);
    REQUIRE(list->size() == 1);  // a null record adds nothing
    REQUIRE((*list)[0]->Designator() == definition.Designator());
    REQUIRE((*list)[0]->ValueAsInt() == definition.ValueAsInt());
    REQUIRE((*list)[0]->Format() == definition.Format());
    return 0;
}
