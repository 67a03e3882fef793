// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The generator reads the registry itself (each field's real type, which the catalogue does not
// carry) so that a valid filter is built from what its fields take; the compiler then says what
// each filter is, whatever the generator meant it to be.
#include "FilterCases.h"

#include <epan/proto.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "RegistryModel.h"
#include "RegistryNative.h"
#include "values/VValueTableConsumer.h"

namespace registrytest {

namespace {

// A small generator of its own, so that the cases are the same with every standard library.
class Random {
  public:
    // SplitMix64; the seed mixed first, so that seeds next to each other start far apart.
    explicit Random(unsigned long seed) : mState(Mix(seed)) {}
    std::uint64_t Next() { return Mix(mState += 0x9E3779B97F4A7C15ull); }
    // The result lies in 0 to n - 1, and an n of 0 gives 0 instead of dividing by zero. Below(100)
    // is 0 to 99, so Chance(40) holds for 40 of its 100 values.
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }
    bool Chance(unsigned percent) { return Below(100) < percent; }
    // items must not be empty: Below(0) is 0, and an empty vector has no element 0. The reference
    // returned points into items and lives no longer than they do.
    template <typename T>
    const T& Of(const std::vector<T>& items) {
        return items[Below(items.size())];
    }
    const char* Of(std::initializer_list<const char*> items) {
        return items.begin()[Below(items.size())];
    }

  private:
    // Shifts and multiplications spread a change in one bit of z over the whole word. Unsigned
    // arithmetic wraps, so overflow is part of the method.
    static std::uint64_t Mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The whole state of the generator. Each draw moves it on, so a draw added, removed or
    // reordered changes the cases that follow it for the same seed.
    std::uint64_t mState;
};

// What a literal compared with a field has to look like. Many registry types share one kind, and
// LiteralFor picks the literal by it.
enum class Kind {
    Integer,
    Boolean,
    String,
    Bytes,
    IPv4,
    IPv6,
    Ether,
    Float,
    AbsoluteTime,
    RelativeTime,
    None,
    Other
};

Kind KindOf(ftenum_t type) {
    switch (type) {
        case FT_CHAR:
        case FT_UINT8:
        case FT_UINT16:
        case FT_UINT24:
        case FT_UINT32:
        case FT_UINT40:
        case FT_UINT48:
        case FT_UINT56:
        case FT_UINT64:
        case FT_INT8:
        case FT_INT16:
        case FT_INT24:
        case FT_INT32:
        case FT_INT40:
        case FT_INT48:
        case FT_INT56:
        case FT_INT64:
        case FT_FRAMENUM:
            return Kind::Integer;
        case FT_BOOLEAN:
            return Kind::Boolean;
        case FT_STRING:
        case FT_STRINGZ:
        case FT_UINT_STRING:
        case FT_STRINGZPAD:
        case FT_STRINGZTRUNC:
            return Kind::String;
        case FT_BYTES:
        case FT_UINT_BYTES:
            return Kind::Bytes;
        case FT_IPv4:
            return Kind::IPv4;
        case FT_IPv6:
            return Kind::IPv6;
        case FT_ETHER:
            return Kind::Ether;
        case FT_FLOAT:
        case FT_DOUBLE:
            return Kind::Float;
        case FT_ABSOLUTE_TIME:
            return Kind::AbsoluteTime;
        case FT_RELATIVE_TIME:
            return Kind::RelativeTime;
        case FT_NONE:
            return Kind::None;
        // Fields of the types not listed stay in Registry::All(), so they turn up in existence
        // tests and in count(), but Comparable does not draw them.
        default:
            return Kind::Other;
    }
}

// A value name that can stand as a bare word in a filter.
bool IsBareWord(const std::string& name) {
    // A name that starts with a digit, such as 10-bit, is offered only in its quoted form. The
    // cast is needed because isalpha is undefined for a negative char, which a byte of non-ASCII
    // text can be.
    if (name.empty() || name.size() > 40 || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

// info points into libwireshark's registry, which owns it; name is a copy of its abbreviation, and
// kind is derived from its type.
struct Field {
    const header_field_info* info;
    std::string name;
    Kind kind;
};

// The registry, grouped by what a field takes; value names read on first use.
class Registry {
  public:
    // Takes one snapshot of the registry: it collects protocols and fields, sorts both lists and
    // then groups the fields by kind. What is registered after this is not drawn.
    Registry() {
        void* protocolCookie = nullptr;
        for (int id = proto_get_first_protocol(&protocolCookie); id != -1;
             id = proto_get_next_protocol(&protocolCookie)) {
            const char* filterName = proto_get_protocol_filter_name(id);
            if (filterName && *filterName) mProtocols.emplace_back(filterName);
            void* fieldCookie = nullptr;
            for (header_field_info* info = proto_get_first_protocol_field(id, &fieldCookie); info;
                 info = proto_get_next_protocol_field(id, &fieldCookie)) {
                if (!info->abbrev || !*info->abbrev) continue;
                // A shared abbreviation means what the filters take it for.
                const header_field_info* named = proto_registrar_get_byname(info->abbrev);
                // Of the fields that share an abbreviation only the one found by name passes, so
                // the names in mAll are unique. This also fixes the order after the sort, as no
                // two fields compare equal.
                if (named != info) continue;
                mAll.push_back({info, info->abbrev, KindOf(info->type)});
            }
        }
        // The registry's walk is not in the same order every time (some fields are registered
        // on its set-up threads, or from hash tables): in designator order, the cases are.
        const auto byName = [](const Field& a, const Field& b) { return a.name < b.name; };
        std::sort(mProtocols.begin(), mProtocols.end());
        // unique removes only neighbours, so the sort has to come first. A filter name held by two
        // protocols would otherwise be drawn twice as often.
        mProtocols.erase(std::unique(mProtocols.begin(), mProtocols.end()), mProtocols.end());
        std::sort(mAll.begin(), mAll.end(), byName);
        // Filled after the sort, so the list of each kind is in name order too. The fields in
        // these lists do not change afterwards, which lets Generator hold references to them.
        for (const Field& field : mAll) mByKind[field.kind].push_back(field);
    }
    const std::vector<std::string>& Protocols() const { return mProtocols; }
    const std::vector<Field>& All() const { return mAll; }
    // operator[] adds an empty list for a kind that no field has, hence no const. A std::map keeps
    // its other entries in place, so references handed out before stay valid.
    const std::vector<Field>& OfKind(Kind kind) { return mByKind[kind]; }

    // Bare-word value names of an integer field.
    const std::vector<std::string>& NamesOf(const Field& field) { return Names(field).bare; }
    // Every value name of an integer field, as a quoted string.
    const std::vector<std::string>& QuotedNamesOf(const Field& field) {
        return Names(field).quoted;
    }
    // Integer fields with bare-word value names, found among the first tries fields drawn.
    const Field& IntegerWithNames(Random& random) {
        for (int tries = 0; tries < 200; ++tries) {
            const Field& field = random.Of(OfKind(Kind::Integer));
            // info->strings is tested first, which spares reading the value table of a field that
            // has none. If 200 draws find nothing, some integer field is returned all the same, so
            // callers must expect an empty list of names.
            if (field.info->strings && !NamesOf(field).empty()) return field;
        }
        return random.Of(OfKind(Kind::Integer));
    }

  private:
    struct ValueNames {
        std::vector<std::string> bare;
        std::vector<std::string> quoted;
    };
    // Reads the value table of a field once and keeps both forms of its names. A field without
    // names is kept too, with two empty lists, so that its table is not read again.
    const ValueNames& Names(const Field& field) {
        auto [at, fresh] = mNames.try_emplace(field.name);
        if (fresh) {
            VValueTableConsumer consumer;
            registrymodel::RegistryModel::Open().ReportValueTable(field.name, consumer);
            for (const auto& value : *consumer.GetValueDefinitions()) {
                const auto& text = value->Designator();
                if (!text || text->empty()) continue;
                if (IsBareWord(*text)) at->second.bare.push_back(*text);
                // Within the quotes, a quote or backslash of the name needs a backslash before it:
                // the name say "hi" becomes "say \"hi\"".
                std::string quoted = "\"";
                for (const char c : *text) {
                    if (c == '"' || c == '\\') quoted += '\\';
                    quoted += c;
                }
                at->second.quoted.push_back(quoted + '"');
            }
        }
        return at->second;
    }

    std::vector<std::string> mProtocols;
    std::vector<Field> mAll;
    std::map<Kind, std::vector<Field>> mByKind;
    // Keyed by field name, which is unique in mAll. Entries of an unordered_map stay where they
    // are when it grows, so the lists returned by NamesOf remain valid while other fields are
    // read.
    std::unordered_map<std::string, ValueNames> mNames;
};

// Kept apart from kOrdering because Comparison gives some kinds of field equality tests only.
const std::vector<const char*> kEquality = {
    "==", "eq", "!=", "ne", "===", "all_eq", "!==", "any_ne", "any_eq", "all_ne"};
const std::vector<const char*> kOrdering = {">", "gt", "<", "lt", ">=", "ge", "<=", "le"};

// What the generator builds: a filter and the designators in it.
struct Piece {
    std::string text;
    // The designators that occur in text, from which Broken picks the one to misspell. Layer
    // relies on the first of them standing at the start of the pieces it takes.
    std::vector<std::string> names;
    std::string feature;
};

// Builds valid filters from the registry's fields and derives faulty ones from them. The methods
// from Comparison to Quantified each build one form of test, Atom chooses among them, Valid
// combines atoms, and Broken spoils the result. The registry may be shared between generators; the
// random state belongs to this one.
class Generator {
  public:
    Generator(Registry& registry, unsigned long seed) : mRegistry(registry), mRandom(seed) {}

    // Gives exactly count cases, each valid filter followed by its faulty forms until the list is
    // full. A count of 2 gives one valid and one faulty case. For one seed, a smaller count gives
    // the first cases of a larger one, because count is used only to stop.
    std::vector<FilterCase> Run(std::size_t count) {
        std::vector<FilterCase> cases;
        while (cases.size() < count) {
            Piece piece = Valid();
            cases.push_back({piece.feature, piece.text, false, ""});
            // Broken forms of most valid filters, a truncation of some at every byte.
            const std::size_t broken = mRandom.Chance(40) ? 2 : 1;
            for (std::size_t i = 0; i < broken && cases.size() < count; ++i)
                cases.push_back(Broken(piece));
            // About one valid filter in a hundred is also cut at each byte short of its full
            // length: "tcp.len" has 7 bytes and gives 6 prefixes, from "t" to "tcp.le".
            if (mRandom.Chance(1)) {
                for (std::size_t at = 1; at < piece.text.size() && cases.size() < count; ++at)
                    cases.push_back({piece.feature, piece.text.substr(0, at), true, "truncated"});
            }
        }
        return cases;
    }

  private:
    const char* Equality() { return mRandom.Of(kEquality); }
    const char* AnyComparison() {
        return mRandom.Chance(50) ? mRandom.Of(kEquality) : mRandom.Of(kOrdering);
    }
    const Field& Of(Kind kind) { return mRandom.Of(mRegistry.OfKind(kind)); }

    std::string Number() {
        const std::size_t n = mRandom.Below(200);
        // Three of the seven draws leave n decimal. With n 199 the other forms are 0xc7, 0307 and
        // 0b11000111; case 3 ignores n and gives a character constant.
        switch (mRandom.Below(7)) {
            case 0:
                return "0x" + Hex(n);
            case 1:
                // An n of 0 would make "00", so 1 takes its place and the result is "01".
                return "0" + Octal(n == 0 ? 1 : n);
            case 2:
                return "0b" + Binary(n);
            case 3:
                return mRandom.Of({"'a'", "'\\x41'", "'\\101'", "'\\n'", "'\\t'", "'\\''"});
            default:
                return std::to_string(n);
        }
    }
    static std::string Hex(std::size_t n) {
        const char* digits = "0123456789abcdef";
        std::string out;
        // The lowest digit is found first, so each new one goes in front: 199 gives "7", then
        // "c7". The do loop runs at least once, so that 0 gives "0" and not an empty text. Octal
        // and Binary work the same way.
        do out.insert(out.begin(), digits[n % 16]);
        while (n /= 16);
        return out;
    }
    static std::string Octal(std::size_t n) {
        std::string out;
        do out.insert(out.begin(), static_cast<char>('0' + n % 8));
        while (n /= 8);
        return out;
    }
    static std::string Binary(std::size_t n) {
        std::string out;
        do out.insert(out.begin(), static_cast<char>('0' + n % 2));
        while (n /= 2);
        return out;
    }
    // One separator is drawn for the whole string. Hex writes no leading zero, so a byte below 16
    // gets one here: 10, 255 and 0 joined by colons give 0a:ff:00.
    std::string ByteString(std::size_t bytes) {
        const char* separator = mRandom.Of({":", "-", "."});
        std::string out;
        for (std::size_t i = 0; i < bytes; ++i) {
            if (i) out += separator;
            const std::size_t b = mRandom.Below(256);
            if (b < 16) out += '0';
            out += Hex(b);
        }
        return out;
    }
    // The literals carry their own quotes, and a doubled backslash in this source is a single one
    // in the filter. Those that begin with r are raw strings, and LiteralFor tells them by that
    // first letter.
    std::string Text() {
        return mRandom.Of({"\"GET\"", "\"example.com\"", "\"a \\\"quoted\\\" word\"",
                           "\"\\x48EAD\"", "\"\\110EAD\"", "\"back\\\\slash\"", "\"tab\\there\"",
                           "\"caf\\u00e9\"", "\"\\U0001F600\"", "\"bell\\a\\b\\f\\v\\r\\n\"",
                           "r\"\\\\SERVER\\SHARE\"", "r\"\\d+\"", "\"\"", "\"it\\'s\""});
    }
    std::string IPv4() {
        return mRandom.Of({"192.168.1.1", "10.0.0.0/8", "129.111.0.0/16", "127.0.0.1/32",
                           "224.1.2.3", "0.0.0.0"});
    }
    std::string IPv6() {
        return mRandom.Of({"fe80::1", "::1", "2001:db8::/32", "::ffff:10.0.0.1", "ff02::1/128",
                           "2001:db8:0:0:0:0:0:1"});
    }
    std::string Ether() {
        return mRandom.Of({"00:1b:21:3a:bc:de", "ff:ff:ff:ff:ff:ff", "aa-aa-aa-aa-aa-aa",
                           "00.1b.21.3a.bc.de", "001b.213a.bcde"});
    }

    // A literal the field's type takes, and the feature it shows.
    std::pair<std::string, std::string> LiteralFor(const Field& field) {
        switch (field.kind) {
            case Kind::Integer: {
                // Value names are tried in 60 of 100 draws, a bare one first in 70 of 100 of
                // these, else a quoted one. When the table yields no name, control leaves the
                // block and a number is used.
                if (field.info->strings && mRandom.Chance(60)) {
                    const auto& names = mRegistry.NamesOf(field);
                    if (!names.empty() && mRandom.Chance(70))
                        return {mRandom.Of(names), "valuename"};
                    const auto& quoted = mRegistry.QuotedNamesOf(field);
                    if (!quoted.empty()) return {mRandom.Of(quoted), "valuename"};
                }
                const std::string n = Number();
                return {n, n[0] == '\'' ? "char" : "number"};
            }
            case Kind::Boolean:
                return {mRandom.Of({"True", "TRUE", "False", "FALSE", "1", "0"}), "boolean"};
            case Kind::String: {
                const std::string t = Text();
                return {t, t[0] == 'r' ? "rawstring" : "string"};
            }
            case Kind::Bytes:
                // A bytes field is compared with one to six bytes or, in 30 of 100 draws, with a
                // quoted string whose characters stand for the bytes.
                return mRandom.Chance(70) ? std::pair{ByteString(1 + mRandom.Below(6)), "bytes"}
                                          : std::pair{Text(), "string"};
            case Kind::IPv4:
                return {IPv4(), "ipv4"};
            case Kind::IPv6:
                return {IPv6(), "ipv6"};
            case Kind::Ether:
                return {Ether(), "mac"};
            case Kind::Float:
                return {mRandom.Of({"1.5", "2", "1e3", "0.25", "-0.5", "0.5"}), "float"};
            case Kind::AbsoluteTime:
                return {mRandom.Of({"\"2020-07-04T12:34:56\"", "\"2020-07-04 12:34:56Z\"",
                                    "\"Sep 26, 2004 23:18:04.954975\"",
                                    "\"Sep 26, 2004 23:18:04 UTC\""}),
                        "time"};
            case Kind::RelativeTime:
                return {mRandom.Of({"1.5", "300", "0.000001"}), "time"};
            case Kind::None:
            case Kind::Other:
                break;
        }
        return {Text(), "string"};
    }

    // A field of a kind that takes literals.
    const Field& Comparable() {
        // Repeated entries are weights: of the 13 entries three are Integer and two are String,
        // and the other kinds have one each.
        static constexpr std::array kinds = {
            Kind::Integer, Kind::Integer,      Kind::Integer,     Kind::Boolean, Kind::String,
            Kind::String,  Kind::Bytes,        Kind::IPv4,        Kind::IPv6,    Kind::Ether,
            Kind::Float,   Kind::AbsoluteTime, Kind::RelativeTime};
        return Of(kinds[mRandom.Below(kinds.size())]);
    }

    Piece Comparison() {
        const Field& field =
            mRandom.Chance(15) ? mRegistry.IntegerWithNames(mRandom) : Comparable();
        // The literal is drawn before the operator. Both take from the same random state, so
        // exchanging the two steps would change the cases of a seed.
        auto [literal, feature] = LiteralFor(field);
        // Of the kinds drawn here, Boolean, Bytes, IPv6 and Ether get equality tests only; the
        // others may also be ordered with operators such as > or <=.
        const bool ordered = field.kind == Kind::Integer || field.kind == Kind::Float ||
                             field.kind == Kind::IPv4 || field.kind == Kind::String ||
                             field.kind == Kind::AbsoluteTime || field.kind == Kind::RelativeTime;
        const char* op = ordered ? AnyComparison() : Equality();
        // A quarter of the comparisons are filed under the operator instead of the literal they
        // hold.
        if (mRandom.Chance(25)) feature = "compare";
        return {field.name + " " + op + " " + literal, {field.name}, feature};
    }

    Piece Atom() {
        // Cases 0 to 10 have one chance in 14 each, and the plain comparison has the remaining
        // three.
        switch (mRandom.Below(14)) {
            case 0:
                return Exists();
            case 1:
                return Contains();
            case 2:
                return Matches();
            case 3:
                return Set();
            case 4:
                return Slice();
            case 5:
                return Function();
            case 6:
                return Layer();
            case 7:
                return Bitwise();
            case 8:
                return Arithmetic();
            case 9:
                return Reference();
            case 10:
                return Quantified();
            default:
                return Comparison();
        }
    }

    Piece Exists() {
        if (mRandom.Chance(40)) {
            const std::string& protocol = mRandom.Of(mRegistry.Protocols());
            return {protocol, {protocol}, "exists"};
        }
        const Field& field = mRandom.Of(mRegistry.All());
        return {field.name, {field.name}, "exists"};
    }
    Piece Contains() {
        if (mRandom.Chance(30)) {
            const std::string& protocol = mRandom.Of(mRegistry.Protocols());
            return {protocol + " contains " + (mRandom.Chance(50) ? Text() : ByteString(3)),
                    {protocol},
                    "contains"};
        }
        const Field& field = Of(mRandom.Chance(60) ? Kind::String : Kind::Bytes);
        // A string field gets text; a bytes field gets text in 40 of 100 draws and otherwise one
        // to four bytes. The chance is drawn only for a bytes field, because || stops at a true
        // left side.
        const std::string value = field.kind == Kind::String || mRandom.Chance(40)
                                      ? Text()
                                      : ByteString(1 + mRandom.Below(4));
        return {field.name + " contains " + value, {field.name}, "contains"};
    }
    Piece Matches() {
        const Field& field = Of(Kind::String);
        const char* op = mRandom.Of({"matches", "~"});
        const char* pattern = mRandom.Of(
            {"\"cldc\"", "\"(?-i)cldc\"", "\"^GET\"", "r\"\\d+$\"", "\"[13579]$\"", "\"a.b\""});
        return {field.name + " " + op + " " + pattern, {field.name}, "matches"};
    }
    Piece Set() {
        static constexpr std::array kinds = {Kind::Integer,     Kind::Integer, Kind::Integer,
                                             Kind::String,      Kind::IPv4,    Kind::Float,
                                             Kind::RelativeTime};
        const Field& field = Of(kinds[mRandom.Below(kinds.size())]);
        std::string text = field.name + (mRandom.Chance(15) ? " not in {" : " in {");
        const std::size_t items = 1 + mRandom.Below(4);
        for (std::size_t i = 0; i < items; ++i) {
            if (i) text += mRandom.Of({", ", ","});
            if (field.kind == Kind::Integer && mRandom.Chance(30)) {
                const std::size_t low = mRandom.Below(100);
                // The upper bound is low plus 0 to 49, so the range does not run backwards: low 40
                // gives at most 40..89. Join fixes the order of the two draws in the list.
                text += Join({std::to_string(low), mRandom.Of({"..", " .. "}),
                              std::to_string(low + mRandom.Below(50))});
            } else if (field.kind == Kind::IPv4 && mRandom.Chance(30)) {
                text += mRandom.Of({"10.0.0.5..10.0.0.9", "10.0.0.5 .. 10.0.0.9"});
            } else if ((field.kind == Kind::Float || field.kind == Kind::RelativeTime) &&
                       mRandom.Chance(40)) {
                text += mRandom.Of({"10 .. 10.5", "0.5..1", "1.5 .. 2.25"});
            } else {
                // Only the literal is used. Its feature is dropped, because the whole piece is
                // filed under "set".
                text += LiteralFor(field).first;
            }
        }
        return {text + "}", {field.name}, "set"};
    }
    std::string SliceText() {
        std::string out = "[";
        // One slice in five has two or three ranges, as in [2:3,-1].
        const std::size_t parts = mRandom.Chance(20) ? 2 + mRandom.Below(2) : 1;
        for (std::size_t i = 0; i < parts; ++i) {
            if (i) out += ",";
            // a is 0 to 9 and b is 1 to 10. With a 2 and b 3 the forms are 2:3 (three bytes from
            // offset 2), 2-5 (offsets 2 to 5), 2, :3 (the first three), 2: (from offset 2 on) and
            // -3 or -3:, counted from the end. As b is at least 1, no length is 0.
            const std::size_t a = mRandom.Below(10), b = 1 + mRandom.Below(10);
            switch (mRandom.Below(6)) {
                case 0:
                    out += std::to_string(a) + ":" + std::to_string(b);
                    break;
                case 1:
                    out += std::to_string(a) + "-" + std::to_string(a + b);
                    break;
                case 2:
                    out += std::to_string(a);
                    break;
                case 3:
                    out += ":" + std::to_string(b);
                    break;
                case 4:
                    out += std::to_string(a) + ":";
                    break;
                default:
                    out += "-" + std::to_string(b) + (mRandom.Chance(50) ? ":" : "");
                    break;
            }
        }
        return out + "]";
    }
    Piece Slice() {
        std::string subject;
        if (mRandom.Chance(40)) {
            subject = mRandom.Chance(50) ? std::string("frame") : mRandom.Of(mRegistry.Protocols());
        } else {
            // Out of 100 field subjects about 40 are strings, 30 bytes and 30 Ethernet addresses.
            // Integer and boolean fields are left to the wrong-operator case of Broken, where
            // slicing them is the fault.
            subject = Of(mRandom.Chance(40)   ? Kind::String
                         : mRandom.Chance(50) ? Kind::Bytes
                                              : Kind::Ether)
                          .name;
        }
        std::string text = subject + SliceText();
        // Case 3 goes to the default and adds nothing, so that the slice stands alone as a test.
        switch (mRandom.Below(6)) {
            case 4:
                // A hexadecimal number of one byte stands for the byte.
                text += mRandom.Of({" == 0xff", " contains 0x02", " & 0x0f == 2", " != 0x01"});
                break;
            case 5:
                text += mRandom.Of({" contains 47.45.54", " > 50.51", " gt \"PQ\""});
                break;
            case 0:
                text += Join({" ", Equality(), " ", ByteString(1 + mRandom.Below(4))});
                break;
            case 1:
                text += " contains " + Text();
                break;
            case 2:
                text += Join({" ", AnyComparison(), " ", Text()});
                break;
            default:
                break;
        }
        return {text, {subject}, "slice"};
    }
    Piece Function() {
        switch (mRandom.Below(7)) {
            case 0: {
                const Field& f = Of(mRandom.Chance(50) ? Kind::String : Kind::Bytes);
                return {Join({"len(", f.name, ") ", AnyComparison(), " ",
                              std::to_string(mRandom.Below(100))}),
                        {f.name},
                        "function"};
            }
            case 1: {
                const Field& f = mRandom.Of(mRegistry.All());
                return {Join({"count(", f.name, ") ", AnyComparison(), " ",
                              std::to_string(mRandom.Below(5))}),
                        {f.name},
                        "function"};
            }
            case 2: {
                const Field& f = Of(Kind::String);
                return {Join({mRandom.Of({"upper(", "lower("}), f.name, ") ",
                              mRandom.Of({"contains", "==", "matches"}), " ", Text()}),
                        {f.name},
                        "function"};
            }
            case 3: {
                const Field& f = Of(mRandom.Chance(50) ? Kind::Integer : Kind::IPv4);
                return {"string(" + f.name + ") " + mRandom.Of({"matches", "contains", "=="}) +
                            " \"1\"",
                        {f.name},
                        "function"};
            }
            case 4:
            case 5: {
                // The arguments of max and min are of one type.
                const Field& a = Of(Kind::Integer);
                // a itself is the fallback: if 50 draws find no field of exactly the same type,
                // the call still has two arguments of one type. Sharing Kind::Integer is not
                // enough, as it covers FT_UINT8 and FT_UINT16 alike.
                const Field* b = &a;
                for (int tries = 0; tries < 50; ++tries) {
                    const Field& other = Of(Kind::Integer);
                    if (other.info->type == a.info->type) {
                        b = &other;
                        break;
                    }
                }
                // The third argument repeats b, which keeps the types alike without another
                // search.
                const std::string third = mRandom.Chance(30) ? ", " + b->name : "";
                return {Join({mRandom.Of({"max(", "min("}), a.name, ", ", b->name, third, ") ",
                              AnyComparison(), " ", Number()}),
                        {a.name, b->name},
                        "function"};
            }
            default: {
                const Field& f = Of(mRandom.Chance(70) ? Kind::Integer : Kind::Float);
                return {Join({"abs(", f.name, ") ", AnyComparison(), " ",
                              std::to_string(mRandom.Below(100))}),
                        {f.name},
                        "function"};
            }
        }
    }
    Piece Layer() {
        Piece p = mRandom.Chance(60) ? Comparison() : Exists();
        const std::string layer =
            mRandom.Chance(50)
                ? "#" + std::to_string(1 + mRandom.Below(4))
                : std::string("#[") + mRandom.Of({"2-4", "1:2", "2", "-1", "2:"}) + "]";
        p.text.insert(p.names[0].size(), layer);
        p.feature = "layer";
        return p;
    }
    Piece Bitwise() {
        if (mRandom.Chance(20)) {
            const std::string subject = mRandom.Chance(50) ? "frame" : Of(Kind::Bytes).name;
            // The slice is two bytes long and so is the mask, so that both sides have the same
            // length.
            return {subject + "[0:2] & " + ByteString(2), {subject}, "bitwise"};
        }
        const Field& f = Of(Kind::Integer);
        // The mask is 1 to 255, so it has at least one bit set. Half of these tests stop here,
        // with no comparison after the mask.
        std::string text = Join({f.name, mRandom.Chance(50) ? " & " : " bitwise_and ", "0x",
                                 Hex(1 + mRandom.Below(255))});
        if (mRandom.Chance(50)) text += Join({" ", Equality(), " ", Number()});
        return {text, {f.name}, "bitwise"};
    }
    Piece Arithmetic() {
        const Field& a = Of(Kind::Integer);
        const Field& b = Of(Kind::Integer);
        const char* op = mRandom.Of({"+", "-", "*", "/", "%"});
        // n is 1 to 9, so a literal 0 does not end up to the right of / or %.
        const std::string n = std::to_string(1 + mRandom.Below(9));
        std::string right;
        switch (mRandom.Below(3)) {
            case 0:
                right = b.name + " " + op + " " + n;
                break;
            case 1:
                // Braces group arithmetic, where parentheses group tests. With n 3 and * this
                // gives 3 * {tcp.len + 3}, the same n in both places.
                right = n + " " + op + " {" + b.name + " + " + n + "}";
                break;
            default:
                right = "{" + b.name + " " + op + " " + n + "} * 2";
                break;
        }
        return {a.name + " " + AnyComparison() + " " + right, {a.name, b.name}, "arithmetic"};
    }
    Piece Reference() {
        const Field& f = Comparable();
        // ${...} stands for the field's value in the selected frame. Setting a field against a
        // reference to itself keeps both sides of one type, whatever Comparable drew.
        std::string text = f.name + " " + Equality() + " ${" + f.name + "}";
        // The text is built anew with a newly drawn operator. Subtracting 3 needs a number, hence
        // the test for Integer.
        if (f.kind == Kind::Integer && mRandom.Chance(40))
            text = f.name + " " + AnyComparison() + " ${" + f.name + "} - 3";
        return {text, {f.name}, "reference"};
    }
    Piece Quantified() {
        Piece p = Comparison();
        // The quantifier goes before the field name, so the text no longer begins with names[0].
        // Layer must therefore not be given such a piece.
        p.text = std::string(mRandom.Of({"any ", "all "})) + p.text;
        p.feature = "quantifier";
        return p;
    }

    Piece Valid() {
        // Two draws in ten join atoms with logical operators, one puts two atoms in parentheses,
        // and seven give a single atom.
        switch (mRandom.Below(10)) {
            case 0:
            case 1: {
                // Atoms joined by logical operators, some negated, some grouped.
                Piece joined = Atom();
                // One to three more atoms follow the first, so a chain has two to four. A negation
                // is put on next before the join, so it covers that atom and not the chain so far.
                const std::size_t more = 1 + mRandom.Below(3);
                for (std::size_t i = 0; i < more; ++i) {
                    Piece next = Atom();
                    if (mRandom.Chance(30)) next.text = mRandom.Of({"not ", "!", "! "}) + next.text;
                    joined.text +=
                        std::string(" ") + mRandom.Of({"and", "&&", "or", "||"}) + " " + next.text;
                    // The names of the added atoms are kept as well, repeats included, so that
                    // Broken can choose from the whole chain.
                    joined.names.insert(joined.names.end(), next.names.begin(), next.names.end());
                }
                joined.feature = "logical";
                return joined;
            }
            case 2: {
                Piece inner = Atom();
                Piece other = Atom();
                Piece p{"(" + inner.text + " " + mRandom.Of({"or", "||"}) + " " + other.text + ")",
                        inner.names, "parentheses"};
                p.names.insert(p.names.end(), other.names.begin(), other.names.end());
                if (mRandom.Chance(50)) p.text = mRandom.Of({"not ", "!"}) + p.text;
                if (mRandom.Chance(50)) p.text = "(" + p.text + ") and " + Exists().text;
                return p;
            }
            default:
                return Atom();
        }
    }

    // A name of the filter with one typing fault, in a way that leaves it a name.
    std::string Typo(std::string name) {
        // name must not be empty. The callers see to that: empty abbreviations and value names are
        // left out when the registry is read. With at 1, tcp becomes tp, tcxp, tpc or txp,
        // depending on the case and the letter drawn.
        const std::size_t at = mRandom.Below(name.size());
        switch (mRandom.Below(4)) {
            case 0:
                if (name.size() > 1) name.erase(at, 1);
                break;
            case 1:
                name.insert(at + 1, 1, static_cast<char>('a' + mRandom.Below(26)));
                break;
            case 2:
                // The last character has no neighbour to change places with, so the name then
                // comes back as it was.
                if (at + 1 < name.size()) std::swap(name[at], name[at + 1]);
                break;
            default:
                name[at] = static_cast<char>('a' + mRandom.Below(26));
                break;
        }
        return name;
    }
    // The parts in order: the elements of a braced list are evaluated from left to right, where
    // the operands of + are not, so that the cases are the same with every compiler.
    static std::string Join(std::initializer_list<std::string> parts) {
        std::string out;
        for (const auto& part : parts) out += part;
        return out;
    }
    // Searches the plain text, not word by word, and returns it unchanged when from does not
    // occur. The "operator" case of Broken tests for that.
    static std::string ReplaceFirst(std::string text, const std::string& from,
                                    const std::string& to) {
        const auto at = text.find(from);
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }

    // Gives one faulty form of piece. The typo, case, operand, bracket, truncation and operator
    // faults work on its text; the others build a filter of their own and take only the feature
    // from it. broken and how record what was intended, while the verdict comes from the compiler
    // when the table is written.
    FilterCase Broken(const Piece& piece) {
        FilterCase c{piece.feature, piece.text, true, ""};
        // This draw is made whatever the fault turns out to be. The conditional gives a copy,
        // which lives as long as the reference bound to it.
        const std::string& name =
            piece.names.empty() ? std::string("tcp") : mRandom.Of(piece.names);
        switch (mRandom.Below(12)) {
            case 0:
            case 1:
                c.how = "typo";
                // With the name tcp.port, a swap of two letters turns tcp.port == 80 into tcp.prot
                // == 80.
                c.filter = ReplaceFirst(piece.text, name, Typo(name));
                break;
            case 2: {
                c.how = "case";
                // The letters stay and only their case changes: tcp.port becomes TCP.PORT or
                // Tcp.port. The casts are needed because toupper is undefined for a negative char.
                std::string changed = name;
                if (mRandom.Chance(50)) {
                    for (auto& ch : changed)
                        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                } else {
                    changed[0] =
                        static_cast<char>(std::toupper(static_cast<unsigned char>(changed[0])));
                }
                c.filter = ReplaceFirst(piece.text, name, changed);
                break;
            }
            case 3: {
                c.how = "missing-operand";
                // Cutting at the last space turns tcp.port == 80 into tcp.port ==. When the last
                // operand is a quoted text with spaces, the cut falls inside it. A filter without
                // a space gets a dangling == instead.
                const std::size_t space = piece.text.rfind(' ');
                c.filter =
                    space == std::string::npos ? piece.text + " ==" : piece.text.substr(0, space);
                // This replaces the filter built above: the full text goes behind a fragment such
                // as == 80 or and tcp, which has nothing on its left.
                if (mRandom.Chance(40))
                    c.filter = mRandom.Of({"== 80", "and tcp", "|| ", "contains \"x\""}) +
                               std::string(" ") + piece.text;
                break;
            }
            case 4: {
                c.how = "unbalanced";
                switch (mRandom.Below(4)) {
                    case 0:
                        c.filter = "(" + piece.text;
                        break;
                    case 1:
                        c.filter = piece.text + ")";
                        break;
                    case 2:
                        // Either two brackets are opened and one closed, or a set or argument list
                        // loses its first comma. A filter without a comma stays as it was.
                        c.filter = mRandom.Chance(50) ? "((" + piece.text + ")"
                                                      : ReplaceFirst(piece.text, ",", " ");
                        break;
                    default: {
                        // The last closing bracket or double quote is taken out. Where there is
                        // none, a stray ] is added at the end.
                        const std::size_t close = piece.text.find_last_of(")]}\"");
                        c.filter = close == std::string::npos
                                       ? piece.text + "]"
                                       : std::string(piece.text).erase(close, 1);
                    }
                }
                break;
            }
            case 5: {
                c.how = "wrong-operator";
                // The operators below want text or bytes, so on an integer or boolean field the
                // fault is one of type.
                const Field& f = Of(mRandom.Chance(75) ? Kind::Integer : Kind::Boolean);
                c.filter = f.name + mRandom.Of({" contains \"a\"", " matches \"a\"", " ~ \"x\"",
                                                "[0:2] == 00:01", "[1]", " contains 01"});
                break;
            }
            case 6: {
                c.how = "bad-word";
                const Field& f =
                    mRandom.Chance(70) ? mRegistry.IntegerWithNames(mRandom) : Of(Kind::Boolean);
                std::string word = mRandom.Of({"foo", "http", "yes", "true", "none", "0x", "0b2",
                                               "08", "1a", "\"80\"", "tcp.port", "Unknown"});
                // The list can be empty, since a boolean field is passed over here but
                // IntegerWithNames may give up its search. The fixed word then stays.
                if (f.kind == Kind::Integer && mRandom.Chance(40)) {
                    const auto& names = mRegistry.NamesOf(f);
                    if (!names.empty()) word = Typo(mRandom.Of(names));
                }
                c.filter = f.name + " " + Equality() + " " + word;
                break;
            }
            case 7: {
                c.how = "truncated";
                // Keeps 1 to size - 1 bytes, so 1 to 13 of a filter of 14. A text of one byte is
                // kept whole.
                c.filter = piece.text.substr(
                    0, 1 + mRandom.Below(std::max<std::size_t>(1, piece.text.size() - 1)));
                break;
            }
            case 8: {
                c.how = "unknown-function";
                const Field& f = Of(Kind::String);
                // The rest of the call is well formed, so the name of the function is what the
                // compiler has to judge.
                c.filter = std::string(mRandom.Of({"size(", "Len(", "LEN(", "lenght(", "uper("})) +
                           f.name + ") == 1";
                break;
            }
            case 9: {
                c.how = "operator";
                // Either an operator too many, as in tcp.port == == 80, or one taken out, as in
                // tcp.port 80. The operator to remove is drawn without looking at the filter and
                // may not occur in it; the test below then appends a lone = so that the text does
                // change.
                c.filter =
                    mRandom.Chance(50)
                        ? ReplaceFirst(piece.text, " ", " == ")
                        : ReplaceFirst(piece.text,
                                       mRandom.Of({" == ", " eq ", " and ", " contains "}), " ");
                if (c.filter == piece.text) c.filter = piece.text + " = 1";
                break;
            }
            case 10: {
                c.how = "bad-literal";
                const Field& f = Of(mRandom.Chance(40)   ? Kind::IPv4
                                    : mRandom.Chance(50) ? Kind::Ether
                                                         : Kind::Integer);
                // Whether an integer here is refused depends on the field: 0x1ffffffffff is too
                // wide for 32 bits but fits 64, and -1 suits a signed field. The first literal is
                // too large even for 64 bits.
                const char* literal =
                    f.kind == Kind::IPv4
                        ? mRandom.Of({"300.1.1.1", "www.mit.edu", "sneezy/24", "10.0.0.0/33"})
                    : f.kind == Kind::Ether
                        ? mRandom.Of({"00:1b:21:3a:bc", "zz", "00:1b:21:3a:bc:de:f0:01:02"})
                        : mRandom.Of({"99999999999999999999", "1.5", "-1", "0x1ffffffffff"});
                c.filter = f.name + " " + Equality() + " " + literal;
                break;
            }
            default: {
                // The fields are fixed, because the fault lies in the quoting or escape of the
                // literal and not in the field.
                c.how = "bad-escape";
                c.filter =
                    mRandom.Of({"http.host == \"\\q\"", "http.host == \"\\x\"",
                                "http.host == \"\\u12\"", "frame.len > '\\x'", "frame.len > 'ab'",
                                "frame.len > ''", "http.host == r\"abc", "http.host == \"\\777\""});
                break;
            }
        }
        return c;
    }

    Registry& mRegistry;
    Random mRandom;
};

// What a refusal names, for the causes that turn on a field's format.
std::string Quoted(const std::string& message) {
    // Only a message that begins with a quote counts: "foo" is not a valid number gives foo. If
    // the first quote comes later or is never closed, the result is empty, which the callers take
    // to mean that nothing was named.
    if (message.empty() || message[0] != '"') return {};
    const auto end = message.find('"', 1);
    return end == std::string::npos ? std::string() : message.substr(1, end - 1);
}
bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Whether the catalogue gives the field an integer (1-5) or boolean (8) format.
bool IntegerOrBooleanFormat(const std::string& name) {
    const header_field_info* info = proto_registrar_get_byname(name.c_str());
    // A name the registry does not know has neither format, so in Classify a refusal about it ends
    // as Other.
    if (!info || info->id < 0) return false;
    const auto format = registrymodel::FormatOf(*info);
    return (format >= 1 && format <= 5) || format == 8;
}

// The designator in the filter that comes last before the place named.
std::string FieldBefore(const std::string& filter, std::size_t place) {
    // Goes through the filter word by word and keeps the latest registered name. In ip.ttl == 5
    // and tcp.port == foo, with place at foo, that is tcp.port. The result is empty when no name
    // comes before place.
    std::string best;
    std::size_t i = 0;
    while (i < filter.size() && i < place) {
        const auto c = static_cast<unsigned char>(filter[i]);
        if (std::isalnum(c) || c == '_') {
            std::size_t j = i;
            // Dots and hyphens continue a word but do not start one, so ip.ttl is taken whole and
            // the ${ before a reference is stepped over.
            while (j < filter.size() && (std::isalnum(static_cast<unsigned char>(filter[j])) ||
                                         filter[j] == '_' || filter[j] == '.' || filter[j] == '-'))
                ++j;
            const std::string word = filter.substr(i, j - i);
            // The dot test passes over operators such as contains and protocol names such as tcp.
            // The lookup then rejects dotted words that are no field, such as 10.0.0.1.
            if (word.find('.') != std::string::npos && proto_registrar_get_byname(word.c_str()))
                best = word;
            i = j;
        } else {
            ++i;
        }
    }
    return best;
}

}  // namespace

const char* CauseName(Cause cause) {
    // There is no default, so that a compiler can warn when an enumerator has no case. Other
    // shares the return at the end.
    switch (cause) {
        case Cause::Syntax:
            return "syntax";
        case Cause::UnknownName:
            return "unknown-name";
        case Cause::OperatorType:
            return "operator-type";
        case Cause::NotANumber:
            return "not-a-number";
        case Cause::Other:
            break;
    }
    return "other";
}

// Classify gives Other to wording it does not recognise and to refusals that turn on something
// besides a name or a format, such as a number too large for its field.
bool CatalogueKnows(Cause cause) {
    return cause != Cause::Other;
}

// Judges by the wording of libwireshark's message, so a message that is reworded there can move to
// another cause, or to Other when no test matches. The tests run from top to bottom and the first
// match decides. Only refused filters belong here; WriteCaseTable does not call it for accepted
// ones.
Cause Classify(const FilterCase& filterCase,
               const registrymodel::DisplayFilterCompiler::Verdict& verdict) {
    const std::string& m = verdict.message;
    // Short parts such as "escape" and "Unexpected" match many messages. As this group is tested
    // first, another part as broad as these would draw messages away from the groups below.
    if (Contains(m, "Unexpected end of filter") || Contains(m, "was unexpected in this context") ||
        Contains(m, "The final quote was missing") || Contains(m, "Syntax error") ||
        Contains(m, "character constant") || Contains(m, "escape") ||
        Contains(m, "Matches requires a double quoted string") || Contains(m, "Unexpected") ||
        Contains(m, "is larger than 255") || Contains(m, "Expected digit") ||
        Contains(m, "in the middle of a macro") || Contains(m, "isn't valid because") ||
        Contains(m, "cannot test whether a function is present") ||
        Contains(m, "can only accept") || Contains(m, "needs at least") ||
        Contains(m, "Only fields can be used as parameter") ||
        Contains(m, "Constant arithmetic expression") || Contains(m, "right bracket was missing") ||
        Contains(m, "is not a valid universal character name"))
        return Cause::Syntax;
    // An unknown name before "in", or as a function's argument, is told in other words.
    if (Contains(m, "is neither a field nor a protocol name") || Contains(m, "does not exist") ||
        Contains(m, "Only a field may be tested for membership") ||
        Contains(m, "Need a field or field-like value"))
        return Cause::UnknownName;
    if (Contains(m, "expression must be a field or function, not")) {
        // The word after the last "not " decides: foo could be a name and counts as an unknown
        // one, while 80 or a quoted text could not, which leaves the form of the filter at fault.
        const std::string word = m.substr(m.rfind("not ") + 4);
        return !word.empty() &&
                       (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')
                   ? Cause::UnknownName
                   : Cause::Syntax;
    }
    // A layer or a slice of an unknown name.
    if (Contains(m, " is not a valid field") || Contains(m, "Range is not supported for entity ")) {
        // One message names the subject after "entity ", whose 7 characters are skipped; the other
        // begins with it. If the registry knows the name, the refusal has some other ground.
        const auto at = m.find("entity ");
        const std::string name =
            at != std::string::npos ? m.substr(at + 7) : m.substr(0, m.find(' '));
        return proto_registrar_get_byname(name.c_str()) ? Cause::Other : Cause::UnknownName;
    }
    if (m.rfind("FT_BOOLEAN cannot ", 0) == 0) return Cause::OperatorType;  // -tcp.flags.syn
    if (Contains(m, "cannot participate in") || Contains(m, "cannot be sliced")) {
        // The field is either in quotes at the start of the message or its first word.
        std::string field = Quoted(m);
        if (field.empty()) field = m.substr(0, m.find(' '));
        return IntegerOrBooleanFormat(field) ? Cause::OperatorType : Cause::Other;
    }
    if (Contains(m, "is not a valid number") ||
        Contains(m, "cannot be found among the possible values") ||
        Contains(m, "cannot be converted from a string")) {
        // A number out of a field's range is a matter of its width, not of its format.
        const std::string word = Quoted(m);
        // "1a" is not a valid number does not count as numeric despite its first digit, because
        // the message faults the form of the word. A word such as "300" refused in one of the
        // other two wordings does count, and ends as Other.
        const bool numeric =
            !word.empty() &&
            (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-') &&
            !Contains(m, "is not a valid number");
        if (numeric) return Cause::Other;
        // The field follows the 5 characters of " for ", less one closing character: a message
        // that ends in possible values for tcp.port. gives tcp.port. For the other messages it is
        // sought in the filter, before the refused place.
        const auto of = m.rfind(" for ");
        std::string field = of != std::string::npos && Contains(m, "possible values")
                                ? m.substr(of + 5, m.size() - of - 6)
                                : FieldBefore(filterCase.filter, verdict.begin);
        return IntegerOrBooleanFormat(field) ? Cause::NotANumber : Cause::Other;
    }
    return Cause::Other;
}

std::vector<FilterCase> GenerateFilterCases(unsigned long seed, std::size_t count) {
    // Built on the first call and kept with the value names read so far. Reading names draws no
    // random numbers, so earlier calls do not affect the cases of a seed. The names are added
    // without a lock, so calls must not overlap on two threads.
    static Registry registry;  // the registry does not change in a process
    // A new Generator starts from the seed alone, so the same seed and count give the same cases
    // again. A count of 0 stands for 6000.
    return Generator(registry, seed).Run(count == 0 ? 6000 : count);
}

}  // namespace registrytest
