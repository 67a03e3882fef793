// The one spelling of types, formats, values and a filter analysis's kinds that tokencat and
// tokencat serve print.
#include "catalogue/TokenText.h"
#include "filter/FilterText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace Halvik::Dorrant::IP {
namespace {

// A number outside the enumeration, such as 17 for a type or -3 for a format, must still give
// "unknown", so the name functions need a fallback for values that match no enumerator.
TEST(TokenTextTest, NamesAreWordsJoinedByUnderscores) {
    EXPECT_EQ(TypeName(TokenType::Protocol), "protocol");
    EXPECT_EQ(TypeName(TokenType::ProtocolField), "field");
    EXPECT_EQ(TypeName(TokenType::SocketProperty), "socket_property");
    EXPECT_EQ(TypeName(TokenType::PacketType), "packet_type");
    EXPECT_EQ(TypeName(static_cast<TokenType>(17)), "unknown");
    EXPECT_EQ(FormatName(TokenFormat::DecimalHexadecimal), "decimal_hexadecimal");
    EXPECT_EQ(FormatName(TokenFormat::HexadecimalDecimal), "hexadecimal_decimal");
    EXPECT_EQ(FormatName(TokenFormat::Text), "text");
    EXPECT_EQ(FormatName(static_cast<TokenFormat>(-3)), "unknown");
    // Formats 1 to 9 must each have a real name. Unknown has to lie outside that range, or this
    // loop and the check after it could not both pass.
    for (int format = 1; format <= 9; ++format)
        EXPECT_NE(FormatName(static_cast<TokenFormat>(format)), "unknown") << format;
    EXPECT_EQ(FormatName(TokenFormat::Unknown), "unknown");
}

TEST(TokenTextTest, ValuesPrintAsTheirFormatPrintsThem) {
    struct Case {
        std::int32_t value;
        TokenFormat format;
        const char* text;
    };
    // Hexadecimal and octal show the 32-bit two's complement pattern, while decimal keeps the
    // sign, so -2 in the combined format reads "-2 (0xfffffffe)". Octal has a leading 0: 15 is 1*8
    // + 7, hence "017", but zero stays "0" and not "00". For -1 the 32 bits split into two leading
    // bits (3) and ten groups of three (7 each).
    const Case cases[] = {
        {2048, TokenFormat::Hexadecimal, "0x800"},
        {-1, TokenFormat::Hexadecimal, "0xffffffff"},  // 32 bits, unsigned
        {INT32_MIN, TokenFormat::Hexadecimal, "0x80000000"},
        {15, TokenFormat::Octal, "017"},
        {0, TokenFormat::Octal, "0"},
        {-1, TokenFormat::Octal, "037777777777"},
        {12, TokenFormat::DecimalHexadecimal, "12 (0xc)"},
        {12, TokenFormat::HexadecimalDecimal, "0xc (12)"},
        {-2, TokenFormat::DecimalHexadecimal, "-2 (0xfffffffe)"},
        {-5, TokenFormat::Decimal, "-5"},
        {INT32_MIN, TokenFormat::Decimal, "-2147483648"},
        {7, TokenFormat::Default, "7"},
        {1, TokenFormat::Boolean, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueText(c.value, c.format), c.text)
            << c.value << " as " << FormatName(c.format);
}

TEST(TokenTextTest, FilterKindsAreNamedAsTheirEnumerators) {
    using Kind = FilterAnalyzer::TokenKind;
    EXPECT_EQ(VerdictName(FilterAnalyzer::Verdict::Valid), "valid");
    EXPECT_EQ(VerdictName(FilterAnalyzer::Verdict::Incomplete), "incomplete");
    EXPECT_EQ(VerdictName(FilterAnalyzer::Verdict::Invalid), "invalid");
    EXPECT_EQ(TokenKindName(Kind::Field), "field");
    EXPECT_EQ(TokenKindName(Kind::FieldReference), "field_reference");
    EXPECT_EQ(TokenKindName(Kind::RawString), "raw_string");
    EXPECT_EQ(TokenKindName(Kind::ValueName), "value_name");
    EXPECT_EQ(TokenKindName(Kind::Unknown), "unknown");
    EXPECT_EQ(TokenKindName(static_cast<Kind>(200)), "unknown");
    // Every kind has a name of its own.
    std::set<std::string_view> names;
    // The walk relies on the kinds being numbered from zero without gaps and on Unknown being the
    // last. A kind placed after Unknown would not be checked here.
    for (int kind = 0; kind <= static_cast<int>(Kind::Unknown); ++kind)
        names.insert(TokenKindName(static_cast<Kind>(kind)));
    // The set drops duplicates, so two kinds sharing a name, or a kind falling through to
    // "unknown", leave it smaller than the count of kinds.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(Kind::Unknown) + 1);
    EXPECT_EQ(SuggestionKindName(FilterAnalyzer::SuggestionKind::Operator), "operator");
    EXPECT_EQ(SuggestionKindName(FilterAnalyzer::SuggestionKind::Logical), "logical");
}

}  // namespace
}  // namespace Halvik::Dorrant::IP
