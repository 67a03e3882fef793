#include "filter/detail/FilterTypes.h"

#include <array>
#include <cstdint>

#include "filter/detail/FilterLiterals.h"
#include "filter/detail/FilterWords.h"

namespace Halvik::Dorrant::IP::internal {

namespace {

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) noexcept {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsLetter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool AnyOf(FieldType type, std::initializer_list<FieldType> types) noexcept {
    for (const FieldType t : types) {
        if (t == type) return true;
    }
    return false;
}

// The value of an integer literal (IsIntegerLiteral), false when it passes 64 bits.
bool IntegerValue(std::string_view word, std::uint64_t& value) noexcept {
    unsigned base = 10;
    if (word.size() >= 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    } else if (word.size() >= 2 && word[0] == '0' && (word[1] == 'b' || word[1] == 'B')) {
        base = 2;
        word.remove_prefix(2);
    } else if (word.size() > 1 && word[0] == '0') {
        base = 8;
    }
    value = 0;
    for (const char c : word) {
        const unsigned digit = IsDigit(c) ? static_cast<unsigned>(c - '0')
                               : c >= 'a' ? static_cast<unsigned>(c - 'a' + 10)
                                          : static_cast<unsigned>(c - 'A' + 10);
        if (value > (UINT64_MAX - digit) / base) return false;
        value = value * base + digit;
    }
    return true;
}

// A word a host-name lookup could take (the compiler resolves them where name resolution is on):
// letters, digits, '-', '_' and dots, with a letter.
bool MayBeHostName(std::string_view word) noexcept {
    bool letter = false;
    for (const char c : word) {
        if (IsLetter(c)) {
            letter = true;
        } else if (!IsDigit(c) && c != '-' && c != '.') {
            return false;
        }
    }
    return letter;
}

// An address with an optional /prefix: the address part, and the prefix (-1: none; -2: not a
// number).
std::string_view SplitPrefix(std::string_view word, int& prefix) noexcept {
    prefix = -1;
    const auto slash = word.find('/');
    if (slash == word.npos) return word;
    const std::string_view bits = word.substr(slash + 1);
    if (bits.empty() || bits.size() > 4) {
        prefix = -2;
        return word.substr(0, slash);
    }
    prefix = 0;
    for (const char c : bits) {
        if (!IsDigit(c)) {
            prefix = -2;
            break;
        }
        prefix = prefix * 10 + (c - '0');
    }
    return word.substr(0, slash);
}

// Whether word is a dotted quad of parts up to 255; parts: how many it has (when digits and dots
// only), for telling a quad still being typed.
bool IsQuad(std::string_view word, int& parts) noexcept {
    parts = 0;
    int value = -1;
    bool good = true;
    for (const char c : word) {
        if (c == '.') {
            if (value < 0) good = false;
            ++parts;
            value = -1;
        } else if (IsDigit(c)) {
            if (value == 0) good = false;  // a part with a leading zero
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > 255) {
                good = false;
                value = 256;  // past any part: kept from growing
            }
        } else {
            parts = -1;
            return false;
        }
    }
    ++parts;
    return good && value >= 0 && parts == 4;
}

// How many bytes a byte string or Ethernet address literal holds (groups of one or two hex digits
// per byte between one kind of separator, or a run of hex digits); -1 when it is none.
int ByteCount(std::string_view word) noexcept {
    char separator = '\0';
    int bytes = 0;
    std::size_t run = 0;
    for (const char c : word) {
        if (c == ':' || c == '-' || c == '.') {
            if ((separator != '\0' && c != separator) || run == 0) return -1;
            separator = c;
            bytes += static_cast<int>((run + 1) / 2);
            run = 0;
        } else if (IsHex(c)) {
            ++run;
        } else {
            return -1;
        }
    }
    if (run == 0) return -1;
    return bytes + static_cast<int>((run + 1) / 2);
}

// A time as the compiler reads one: "Nov 12, 1999 08:55:44.123" or "2011-07-04 12:34:56".
bool MayBeAbsoluteTime(std::string_view word) noexcept {
    if (word.empty()) return true;
    const auto digits = [word](std::size_t from, std::size_t count) {
        if (word.size() < from + count) return false;
        for (std::size_t i = from; i < from + count; ++i) {
            if (!IsDigit(word[i])) return false;
        }
        return true;
    };
    // 2011-07-04, then anything.
    if (digits(0, 4) && word.size() >= 10 && word[4] == '-' && digits(5, 2) && word[7] == '-' &&
        digits(8, 2)) {
        return true;
    }
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (const std::string_view month : kMonths) {
        // Nov 12, 1999: the month, a day, a comma and a year.
        if (!word.starts_with(month) || word.size() < 4 || word[3] != ' ') continue;
        const auto comma = word.find(", ");
        return comma != std::string_view::npos && digits(comma + 2, 4);
    }
    return false;
}

// A GUID as 8-4-4-4-12 hexadecimal digits.
bool IsGuid(std::string_view word) noexcept {
    static constexpr std::array<std::size_t, 5> kGroups = {8, 4, 4, 4, 12};
    for (std::size_t g = 0; g < kGroups.size(); ++g) {
        const std::size_t length = kGroups[g];
        if (word.size() < length) return false;
        for (std::size_t i = 0; i < length; ++i) {
            if (!IsHex(word[i])) return false;
        }
        word.remove_prefix(length);
        if (g + 1 < kGroups.size()) {
            if (word.empty() || word.front() != '-') return false;
            word.remove_prefix(1);
        }
    }
    return word.empty();
}

// A number of a float or a relative time: digits with a fraction and an exponent.
bool IsDecimalNumber(std::string_view word) noexcept {
    if (EqualsFolded(word, "inf") || EqualsFolded(word, "infinity") || EqualsFolded(word, "nan")) {
        return true;
    }
    return !word.empty() && IsDigit(word.front()) &&
           LiteralKind(word) == FilterAnalyzer::TokenKind::Number;
}

// Whether typing on after word can make a number of it (1e, 1., 0x).
bool CouldBeNumber(std::string_view word) noexcept {
    for (const char c : word) {
        if (!IsHex(c) && c != '.' && c != 'x' && c != 'X' && c != '+' && c != '-') return false;
    }
    return !word.empty() && IsDigit(word.front());
}

LiteralVerdict Refused(std::string message, bool continues = false) {
    return {false, continues, std::move(message)};
}

}  // namespace

TypeGroup GroupOf(FieldType type) noexcept {
    using T = FieldType;
    switch (type) {
        case T::Unknown:
            return TypeGroup::Unknown;
        case T::None:
            return TypeGroup::None;
        case T::Boolean:
            return TypeGroup::Boolean;
        case T::Float:
        case T::Double:
            return TypeGroup::Float;
        case T::String:
        case T::StringZ:
        case T::UIntString:
        case T::StringZPad:
        case T::StringZTrunc:
            return TypeGroup::String;
        case T::Ether:
        case T::Bytes:
        case T::UIntBytes:
        case T::Guid:
        case T::Oid:
        case T::AX25:
        case T::Vines:
        case T::RelativeOid:
        case T::SystemId:
        case T::FcWwn:
            return TypeGroup::Bytes;
        case T::Protocol:
        case T::AbsoluteTime:
        case T::RelativeTime:
        case T::IPv4:
        case T::IPv6:
        case T::Ieee11073SFloat:
        case T::Ieee11073Float:
            return TypeGroup::Own;
        default:
            return TypeGroup::Integer;
    }
}

bool Comparable(FieldType left, FieldType right) noexcept {
    const TypeGroup a = GroupOf(left);
    const TypeGroup b = GroupOf(right);
    if (a == TypeGroup::None || b == TypeGroup::None) return false;
    if (a == TypeGroup::Own || b == TypeGroup::Own) return left == right;
    return a == b || (a == TypeGroup::Integer && b == TypeGroup::Boolean);
}

bool TakesAbs(FieldType type) noexcept {
    const TypeGroup group = GroupOf(type);
    return group == TypeGroup::Unknown || group == TypeGroup::Integer ||
           group == TypeGroup::Boolean || group == TypeGroup::Float ||
           type == FieldType::RelativeTime;
}

bool IsStringType(FieldType type) noexcept {
    return GroupOf(type) == TypeGroup::String;
}

bool TakesContains(FieldType type) noexcept {
    using T = FieldType;
    return IsStringType(type) || AnyOf(type, {T::Bytes, T::UIntBytes, T::Protocol, T::Ether,
                                              T::AX25, T::Vines, T::FcWwn, T::SystemId});
}

bool TakesMatches(FieldType type) noexcept {
    using T = FieldType;
    return IsStringType(type) ||
           AnyOf(type, {T::Bytes, T::Protocol, T::Ether, T::AX25, T::Vines, T::FcWwn});
}

bool TakesSlice(FieldType type) noexcept {
    using T = FieldType;
    return TakesContains(type) || AnyOf(type, {T::IPv4, T::IPv6, T::Oid, T::RelativeOid});
}

bool TakesBitwise(FieldType type) noexcept {
    using T = FieldType;
    return (GroupOf(type) == TypeGroup::Integer) ||
           AnyOf(type, {T::Bytes, T::UIntBytes, T::FcWwn, T::SystemId});
}

bool TakesArithmetic(FieldType type, std::string_view op, bool unary) noexcept {
    using T = FieldType;
    const bool number =
        (GroupOf(type) == TypeGroup::Integer && type != T::IPXNet && type != T::Eui64) ||
        type == T::Float || type == T::Double;
    if (op == "-" && unary) return number || AnyOf(type, {T::RelativeTime, T::IPXNet, T::Eui64});
    if (op == "+" || op == "-") return number || AnyOf(type, {T::RelativeTime, T::Eui64});
    if (op == "%") return number && type != T::Float && type != T::Double;
    return number;
}

bool TypeTakesOperator(FieldType type, std::string_view op) noexcept {
    if (type == FieldType::None) return op == "#";
    if (op == "contains") return TakesContains(type);
    if (op == "matches" || op == "~") return TakesMatches(type);
    if (op == "[") return TakesSlice(type);
    if (op == "&") return TakesBitwise(type);
    return true;
}

LiteralVerdict CheckLiteral(FieldType type, LiteralForm form, std::string_view word,
                            std::string_view text) {
    using T = FieldType;
    const bool isWord = form == LiteralForm::Word;
    const std::string quoted = Concat({"\"", word, "\""});
    // Characters and strings: the types that read neither are refused them here; the integer
    // and boolean types are left to the checks of value names.
    const TypeGroup group = GroupOf(type);
    const bool integer = group == TypeGroup::Integer && type != T::Eui64 && type != T::IPXNet;
    if (form == LiteralForm::Character && !integer && group != TypeGroup::Boolean &&
        group != TypeGroup::String && type != T::Protocol && type != T::Bytes &&
        type != T::Ieee11073Float && type != T::Ieee11073SFloat) {
        return Refused(Concat(
            {"Character constant ", text, " cannot be converted to ", FieldTypeName(type), "."}));
    }
    if (form == LiteralForm::String && !integer && group != TypeGroup::Boolean &&
        group != TypeGroup::String && type != T::Protocol && type != T::Bytes &&
        type != T::AbsoluteTime) {
        return Refused(
            Concat({FieldTypeName(type), " cannot be converted from a string (", text, ")."}));
    }
    switch (GroupOf(type)) {
        case TypeGroup::Integer: {
            const unsigned bits = FieldTypeBits(type);
            std::uint64_t value = 0;
            if (bits == 0) break;  // EUI-64s and IPX networks: below
            if (!isWord || !IsIntegerLiteral(word)) return {};
            const bool fits = IntegerValue(word, value);
            const std::uint64_t most = FieldTypeSigned(type) ? (std::uint64_t{1} << (bits - 1)) - 1
                                       : bits == 64          ? UINT64_MAX
                                                             : (std::uint64_t{1} << bits) - 1;
            if (fits && value <= most) return {};
            return Refused(
                Concat({quoted, " too big for this field, maximum ", std::to_string(most), "."}));
        }
        case TypeGroup::Float:
            if (IsDecimalNumber(word)) return {};
            return Refused(Concat({quoted, " is not a valid number."}), CouldBeNumber(word));
        default:
            break;
    }
    if (isWord) {
        const int bytes = ByteCount(word);
        const auto exactly = [&](int count, std::string_view what) -> LiteralVerdict {
            if (bytes == count) return {};
            if (bytes < 0) return Refused(Concat({quoted, " is not a valid ", what, "."}));
            return Refused(Concat({quoted, " contains too ", bytes < count ? "few" : "many",
                                   " bytes to be a valid ", what, "."}),
                           bytes < count);
        };
        switch (type) {
            case T::Bytes:
            case T::UIntBytes:
                if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
                    // 0x: one byte's value.
                    std::uint64_t value = 0;
                    if (IsIntegerLiteral(word) && IntegerValue(word, value) && value <= 0xff) {
                        return {};
                    }
                    return Refused(Concat({quoted, " is not a valid byte string."}));
                }
                if (bytes >= 0 || IsIntegerLiteral(word)) return {};
                return Refused(Concat({quoted, " is not a valid byte string."}));
            case T::Vines:
                return exactly(6, "Vines address");
            case T::AX25:
                return exactly(7, "AX.25 address");
            case T::Eui64:
                if (IsIntegerLiteral(word)) return {};
                return exactly(8, "EUI-64 address");
            case T::IPXNet: {
                std::uint64_t value = 0;
                if (IsIntegerLiteral(word) && IntegerValue(word, value) && value <= UINT32_MAX) {
                    return {};
                }
                return Refused(Concat({quoted, " is not a valid IPX network address."}));
            }
            case T::Guid:
                if (IsGuid(word)) return {};
                return Refused(Concat({quoted, " is not a valid GUID."}), bytes >= 0 && bytes < 16);
            case T::SystemId:
                if (bytes >= 0 || IsIntegerLiteral(word)) return {};
                return Refused(Concat({quoted, " is not a valid OSI System-ID."}));
            case T::Oid:
            case T::RelativeOid: {
                bool dot = false;
                bool empty = true;
                for (const char c : word) {
                    if (c == '.') {
                        if (empty) return Refused(Concat({quoted, " is not a valid OID."}));
                        dot = true;
                        empty = true;
                    } else if (IsDigit(c)) {
                        empty = false;
                    } else {
                        return Refused(Concat({quoted, " is not a valid OID."}));
                    }
                }
                if (dot && !empty) return {};
                return Refused(Concat({quoted, " is not a valid OID."}), true);
            }
            default:
                break;
        }
    }
    if (type == T::IPv4 || type == T::IPv6) {
        const std::string_view kind = type == T::IPv4 ? "IPv4" : "IPv6";
        int prefix = -1;
        const std::string_view address = SplitPrefix(word, prefix);
        if (MayBeHostName(address) && prefix == -1) return {};
        const int most = type == T::IPv4 ? 32 : 128;
        int parts = 0;
        const bool quad = IsQuad(address, parts);
        const bool good = type == T::IPv4
                              ? quad
                              : address.find(':') != address.npos &&
                                    LiteralKind(address) == FilterAnalyzer::TokenKind::Address;
        if (good && prefix <= most && prefix != -2) return {};
        if (good && prefix > most) {
            return Refused(Concat({type == T::IPv4
                                       ? "Netmask bits in a CIDR IPv4 address should be <= 32, not "
                                       : "Prefix in a IPv6 address should be <= 128, not ",
                                   word.substr(word.find('/') + 1)}));
        }
        const bool continues =
            type == T::IPv4 ? (prefix == -1 && parts > 0 && parts < 4) || (good && prefix == -2)
                            : prefix == -1 && CouldBeAddress(address) &&
                                  // an IPv4 tail only after a colon
                                  (address.find('.') == std::string_view::npos ||
                                   address.find('.') > address.find(':'));
        return Refused(Concat({quoted, " is not a valid hostname or ", kind, " address."}),
                       continues);
    }
    if (type == T::Ether) {
        const int bytes = ByteCount(word);
        if (bytes < 0 || bytes == 6) return {};
        return Refused(Concat({quoted, " contains too ", bytes < 6 ? "few" : "many",
                               " bytes to be a valid Ethernet address."}),
                       bytes < 6);
    }
    if (type == T::AbsoluteTime) {
        if (form == LiteralForm::String && MayBeAbsoluteTime(word)) {
            return {};
        }
        return Refused(Concat({form == LiteralForm::String ? quoted : std::string(text),
                               " is not a valid absolute time. Example: \"Nov 12, 1999 "
                               "08:55:44.123\" or \"2011-07-04 12:34:56\""}));
    }
    if (type == T::RelativeTime) {
        bool digit = false;
        for (const char c : word) {
            digit = digit || IsDigit(c);
            if (!IsDigit(c) && c != '.' && c != '/') {
                return Refused(Concat({quoted, " is not a valid time offset."}));
            }
        }
        return digit ? LiteralVerdict{} : Refused(Concat({quoted, " is not a valid time offset."}));
    }
    return {};
}

}  // namespace Halvik::Dorrant::IP::internal
