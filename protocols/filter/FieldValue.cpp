#include "filter/FieldValue.h"

#include <string_view>

namespace Halvik::Dorrant::IP {

namespace {

std::string Number(std::uint64_t bits, bool isSigned, bool hexadecimal) {
    if (hexadecimal) {
        constexpr std::string_view kDigits = "0123456789abcdef";
        std::string digits;
        do {
            digits.insert(digits.begin(), kDigits[bits & 0xf]);
            bits >>= 4;
        } while (bits != 0);
        return "0x" + digits;
    }
    if (isSigned && static_cast<std::int64_t>(bits) < 0) {
        // The magnitude of a negative value, INT64_MIN included.
        return "-" + std::to_string(~bits + 1);
    }
    return std::to_string(bits);
}

}  // namespace

std::string FieldValue::Text(bool hexadecimal) const {
    std::string text = Number(low, isSigned, hexadecimal);
    if (IsRange()) text += "-" + Number(high, isSigned, hexadecimal);
    return text;
}

}  // namespace Halvik::Dorrant::IP
