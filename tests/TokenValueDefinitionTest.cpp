/*
 * Checks how one native value record becomes a TokenValueDefinition: its bytes as a 32-bit
 * integer, its format code as a TokenFormat, its designator as owned text. Each test fills a
 * record through a shared helper, constructs the definition from its address and reads the
 * accessors. The records only borrow their text and bytes, so these must stay alive until the
 * constructor has run.
 */
#include "values/TokenValueDefinition.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

using Halvik::Dorrant::IP::TokenFormat;
using Halvik::Dorrant::IP::TokenValueDefinition;

// The empty braces zero whatever the helper does not set. Both pointers are stored as given,
// without a copy.
KOSM::VValueDefinition Record(const char* designator, KOSM::VTokenFormat format, std::uint32_t size,
                              const void* data) {
    KOSM::VValueDefinition record{};
    record.designator = designator;
    record.format = format;
    record.valueSize = size;
    record.valueData = data;
    return record;
}

// A null record leaves the designator absent, unlike a record with a null designator, which gives
// an empty but present string.
TEST(TokenValueDefinition, WithoutRecordKeepsEveryDefault) {
    const TokenValueDefinition value(nullptr);
    EXPECT_FALSE(value.Designator());
    EXPECT_EQ(value.Format(), TokenFormat::Default);
    EXPECT_EQ(value.ValueAsInt(), 0);
}

// The first byte weighs least: 0x01 0x02 is 1 + 2*256 = 513. Shorter values are padded with zeros,
// so three 0xFF give 16777215, and only a full four bytes can come out negative. A size above four
// gives 0.
TEST(TokenValueDefinition, DecodesValueBytesLeastSignificantFirstZeroExtended) {
    const struct {
        const char* name;
        std::string bytes;
        // Kept apart from the length of the bytes, so that the last row can claim UINT32_MAX over
        // four real ones. The size must be rejected before anything is read.
        std::uint32_t size;
        std::int32_t expected;
    } kRows[] = {
        {"no bytes", "", 0, 0},
        {"0xFF", "\xFF", 1, 255},
        {"0x01 0x02", "\x01\x02", 2, 513},
        {"three 0xFF", "\xFF\xFF\xFF", 3, 16777215},
        {"four 0xFF", "\xFF\xFF\xFF\xFF", 4, -1},
        {"sign bit only", std::string("\x00\x00\x00\x80", 4), 4, INT32_MIN},
        {"0x78563412", "\x12\x34\x56\x78", 4, 0x78563412},
        {"five bytes", "\x01\x02\x03\x04\x05", 5, 0},
        {"eight bytes", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8, 0},
        {"largest count", "\x01\x02\x03\x04", UINT32_MAX, 0},
    };
    for (const auto& row : kRows) {
        // One byte of offset so that the value is unaligned.
        const std::string stored = "?" + row.bytes;
        const auto record = Record("v", 0, row.size, stored.data() + 1);
        EXPECT_EQ(TokenValueDefinition(&record).ValueAsInt(), row.expected) << row.name;
    }
}

TEST(TokenValueDefinition, ReadsNoValueBytesWhenThereAreNoneToRead) {
    for (std::uint32_t size : {0u, 1u, 4u, 5u, UINT32_MAX}) {
        const auto record = Record("v", 0, size, nullptr);
        EXPECT_EQ(TokenValueDefinition(&record).ValueAsInt(), 0) << size;
    }
}

// Codes 1 to 6 map to the code plus 3, so 2 gives 5, while 7 and 8 give 2 and 1. The other codes
// tried, zero, negatives and both int limits included, give 3.
TEST(TokenValueDefinition, MapsFormatCodesWithThreeForUnknown) {
    const struct {
        KOSM::VTokenFormat code;
        int expected;
    } kRows[] = {{1, 4}, {2, 5}, {3, 6}, {4, 7},  {5, 8},       {6, 9},      {7, 2},
                 {8, 1}, {0, 3}, {9, 3}, {-1, 3}, {INT_MIN, 3}, {INT_MAX, 3}};
    for (const auto& row : kRows) {
        const auto record = Record("v", row.code, 0, nullptr);
        EXPECT_EQ(static_cast<int>(TokenValueDefinition(&record).Format()), row.expected)
            << row.code;
    }
}

TEST(TokenValueDefinition, CopiesTheDesignatorWholeAndPresentEvenWhenMissing) {
    const auto none = Record(nullptr, 0, 0, nullptr);
    // An assertion, because the next line dereferences the optional.
    ASSERT_TRUE(TokenValueDefinition(&none).Designator());
    EXPECT_EQ(*TokenValueDefinition(&none).Designator(), "");
    const auto empty = Record("", 0, 0, nullptr);
    EXPECT_EQ(TokenValueDefinition(&empty).Designator(), "");

    // The byte 0xE9 in the middle is not valid UTF-8 there and must come through unchanged.
    std::string text(300, 'x');
    text[150] = '\xE9';
    auto record = Record(text.c_str(), 0, 0, nullptr);
    const TokenValueDefinition value(&record);
    text.assign(300, '#');  // the native caller reuses its text after the call
    EXPECT_EQ(value.Designator()->size(), 300u);
    EXPECT_EQ((*value.Designator())[150], '\xE9');
    EXPECT_EQ((*value.Designator())[0], 'x');
}

}  // namespace
