// FilterAnalyzer: what a filter editor needs to know of a display filter as it is typed: its
// tokens, whether it is valid, where its first error is, and what may be typed at the cursor,
// checked against a manager's catalogue.
//
//   TokenManager manager(model);
//   TokenFinder finder(manager);
//   FilterAnalyzer analyzer(finder, valueTables);           // valueTables: the host's reader
//   const auto a = analyzer.Analyze("tcp.port == 80 && ip.proto == ", 30);
//   // a.verdict == Verdict::Incomplete; a.tokens: field, operator, number, logical, field,
//   // operator; a.completion.suggestions: ip.proto's values (1 ICMP, 6 TCP, 17 UDP, ...)
//
// The language. The display-filter language of the analyser whose catalogue the model holds, as
// its manual page describes it: fields and protocols (existence tests), the comparison operators
// in both spellings (== eq, != ne, === all_eq, !== any_ne, any_eq, all_ne, > gt, < lt, >= ge,
// <= le), contains, matches and ~, the any and all quantifiers, the logical operators in both
// spellings (not !, and &&, or ||), parentheses, membership sets with ranges (in {80, 443,
// 4430..4434}), slices ([i:j], [i-j], [i], [:j], [i:], concatenated by commas), the layer operator
// (#2, #[2-4]), the functions (upper, lower, len, count, string, max, min, abs), bitwise and
// arithmetic operators (& bitwise_and, + - * / %, grouped in braces), field references
// (${ip.src}), and every literal: numbers (decimal, octal, hexadecimal, binary, floating point),
// strings with escapes, raw strings, characters, byte strings, addresses (IPv4 and IPv6, with a
// prefix length), the literals of booleans and the value names of a field's value table.
//
// What is checked. The catalogue tells designators and display formats, nothing of a field's
// type: a field of an integer format (decimal, hexadecimal, octal and the mixed ones) takes
// numbers, characters and the names of its value table, and neither contains nor matches; a
// boolean takes its literals and numbers; contains, matches and slices take text, bytes and
// protocols; a field of the default format takes any literal.
//
// Ownership and lifetime. The analyzer holds a copy of the finder (which shares its index and
// the manager's listings, see TokenFinder) and the value-table reader; it needs neither the
// manager nor the model afterwards, unless the reader does. Results own what they hold: spans are
// offsets into the text analysed, definitions are shared with the catalogue. Copies share the
// value tables read so far; a moved-from analyzer analyses against an empty catalogue; copy- and
// self-assignment are sound.
//
// Threading. An analyzer may be used from any number of threads at once. The value tables it has
// read are kept, each read once (the reader is called under the analyzer's lock, one call at a
// time), and so are the near matches of the last 256 unknown names (searching them is the one
// costly step of an analysis: about 0.1 to 0.3 ms on a catalogue of 250,000 designators, once a
// name); everything else changes nothing shared.
//
// How the verdict follows the compiler. A syntax error anywhere comes before an error of meaning
// (as the compiler parses the whole text first); of the errors of meaning the first in the text is
// named. The nesting of brackets is bounded as the compiler's parser bounds it: its parser holds 99
// symbols (97 open parentheses and a test; 48 function calls), drops the one that would overflow
// it with all before it, and parses the rest of the text as a filter of its own; the analysis
// does the same, so that 98 parentheses fail at the second closing one and 100 before a test are
// valid. Invalid means that nothing typed after the text can make it valid: what is cut short at
// its end (a word that may become a designator, a number, an address, an escape, an operator, a
// function or reference that a comparison may follow) is Incomplete.
// Beyond the manual, the compiler of the analyser's version refuses '\n' as a character, takes
// "0b" for zero, a leading dot before a designator, a field of a range of layers (ip.proto#[1-2])
// with any value, and refers (${...}) to fields only, not to protocols; the analysis does the
// same. Where the catalogue cannot tell (a field of the default format; a value out of a field's
// range, which takes its width), it accepts.
//
// Failures. Nothing is thrown of its own and nothing is logged. A filter of any bytes, of any
// length, with any cursor (clamped to the text) is answered. When memory runs out,
// std::bad_alloc propagates; an exception from the reader propagates and the table is read again
// next time (see ValueTableReader).
//
// Stack. An analysis needs a few KiB of the calling thread's stack whatever the filter (brackets
// nested at any depth included): the parser's nested rules keep their state on the heap, as
// coroutine frames run one at a time by a loop, so the depth of a filter costs heap (about a few
// hundred bytes a bracket), not stack. A worker thread of 128 KiB, in an optimised build and
// under AddressSanitizer alike, is enough; the tests run analyses on one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ProtocolsExport.h"
#include "catalogue/TokenDefinition.h"
#include "finder/TokenFinder.h"
#include "values/VValueTableConsumer.h"

namespace Halvik::Dorrant::IP {

namespace internal {
struct FilterState;
}  // namespace internal

class HDIP_PROTOCOLS_EXPORT FilterAnalyzer {
  public:
    // The host's reader of a field's value table: reports the values of definition's table into
    // consumer (its AddValueDefinition, once a value) and answers whether the field has a table.
    // The reader's contract: it is called at most once a field while its answer is kept, under
    // the analyzer's lock (so it must not analyse with the same analyzer), from whichever thread
    // analyses first. An exception from it propagates out of the analysis and nothing is kept;
    // so is a table a value of which the consumer could not store (AddValueDefinition answered
    // kOutOfMemory, whether or not the reader heeded it): the analysis throws std::bad_alloc, and
    // the table is read again next time.
    using ValueTableReader =
        std::function<bool(const TokenDefinition& definition, ::VValueTableConsumer& consumer)>;

    enum class TokenKind : std::uint8_t {
        Field,           // a field's designator: tcp.port
        Protocol,        // a protocol's designator: tcp
        Function,        // len, count, upper, lower, string, max, min, abs
        FieldReference,  // ${tcp.port}, the whole reference
        Comparison,      // == eq != ne === all_eq !== any_ne any_eq all_ne > gt < lt >= ge <= le
                         // contains matches ~
        Logical,         // not ! and && or ||
        Arithmetic,      // & bitwise_and + - * / %
        Keyword,         // in any all
        Number,          // 80 0x50 012 0b1010 1.5
        String,          // "a \"quoted\" \x41"
        RawString,       // r"\d+"
        Character,       // 'a' '\n' '\x0a'
        Bytes,           // 00:1b:21:3a:bc:de 0.1.0.d aa-bb 7a
        Address,         // 192.168.1.1 10.0.0.0/8 fe80::1 ::1/128
        Boolean,         // True TRUE False FALSE
        ValueName,       // a name of the field's value table: ICMP (ip.proto)
        Literal,         // another bare word a field of its format may take (a host name, ...)
        Set,             // { } , .. of a membership set
        Slice,           // [ ] : - , of a slice, and its offsets
        Layer,           // # and its number or range
        Parenthesis,     // ( )
        Separator,       // , between a function's arguments
        Grouping,        // { } around an arithmetic expression
        Unknown,         // a name that is no designator, function or keyword; bytes that form no
                         // token
    };

    struct Token {
        TokenKind kind = TokenKind::Unknown;
        std::size_t begin = 0;   // byte offset in the text
        std::size_t length = 0;  // bytes
        // Field, Protocol, FieldReference: the definition named; ValueName: the field whose
        // table holds it; otherwise null.
        std::shared_ptr<TokenDefinition> definition;
    };

    enum class Verdict : std::uint8_t {
        Valid,       // the analyser's compiler takes it (the empty filter too)
        Incomplete,  // not valid, but typing on can make it valid: "tcp.port ==", "(tcp", "\"abc"
        Invalid,     // nothing typed after it can make it valid
    };

    // What kind of fault an Error names, for a host that reacts to it (ErrorKindName spells each).
    enum class ErrorKind : std::uint8_t {
        None,              // no error: the filter is valid
        UnexpectedEnd,     // the text ends too soon: "tcp.port ==", "(tcp"
        Unexpected,        // a token out of its place: "tcp.port == 80 == 90", "tcp )"
        BadCharacter,      // a byte no filter holds: a NUL (also inside quotes), a control or
                           // non-ASCII byte outside quotes
        BadLiteral,        // a string's escape, a character constant, a word cut by a colon
        BadRange,          // a slice's or a layer's range that is no range
        TooDeep,           // brackets nested deeper than the compiler's parser holds
        UnknownName,       // neither a field nor a protocol: "tcp.prot" (see nearMatches)
        UnknownFunction,   // "lenn(tcp)"
        Arguments,         // a function given too few or too many arguments
        UnknownReference,  // ${...} of no field
        Type,              // an operator, a value or an operand the field (or place) cannot take
    };

    // Why the filter is not valid: the span of the first fault (for Incomplete, the empty span at
    // the end of the text where it ends too soon, or the word cut short at its end: "tcp.po",
    // "ip.proto == T", "tcp an"), its kind, and a message in the compiler's manner ("tcp.prot is
    // neither a field nor a protocol name.", "\"udp\" was unexpected in this context."). The
    // message is printable: a control byte or a byte of no UTF-8 character stands as \xHH, and a
    // word of the text longer than 48 bytes is cut to its first 40 and "...", so that a message
    // is at most a few hundred bytes whatever the text.
    struct Error {
        std::size_t begin = 0;
        std::size_t length = 0;
        ErrorKind kind = ErrorKind::None;
        std::string message;
        // An unknown name's near matches, nearest first, letter case folded: TCP.PORT -> tcp.port.
        // Empty while the name can still be typed on into a designator (the completion lists
        // those).
        std::vector<std::shared_ptr<TokenDefinition>> nearMatches;
    };

    // What may be typed at the cursor.
    enum class SuggestionKind : std::uint8_t {
        Field,     // a field's or protocol's designator, or a component of one
        Function,  // a function's name, with its "("
        Operator,  // a comparison, arithmetic or membership operator the field's format takes
        Value,     // a value of the field's value table, or a boolean literal
        Logical,   // and or not && || !, or ")"
    };
    struct Suggestion {
        SuggestionKind kind = SuggestionKind::Field;
        std::string text;    // what replaces the span: "tcp.port", "==", "0x0800", "and"
        std::string detail;  // the display name, the value's name ("IPv4"), the operator's
                             // meaning
        // Field: the definition (null for a component that is no designator); Value: the field.
        std::shared_ptr<TokenDefinition> definition;
    };
    // The suggestions complete the part of the word at the cursor that is before it (prefix
    // bytes from begin: "tc" of "tc|p.port"); begin and length span the whole word (or operator),
    // the empty span at the cursor when there is none. Apply takes one as a toolbar would.
    struct Completion {
        std::size_t begin = 0;
        std::size_t length = 0;
        std::size_t prefix = 0;               // bytes of the word before the cursor
        std::vector<Suggestion> suggestions;  // the first limit, best first
        std::size_t total = 0;                // how many in all
    };

    struct Analysis {
        std::vector<Token> tokens;  // in text order; white space is no token
        Verdict verdict = Verdict::Valid;
        Error error;            // empty unless verdict is not Valid
        Completion completion;  // empty when no cursor was given
    };

    // Analyses against finder's catalogue; value names are looked up through valueTables (none:
    // no field has a value table).
    explicit FilterAnalyzer(TokenFinder finder, ValueTableReader valueTables = {});

    FilterAnalyzer(const FilterAnalyzer&) = default;
    FilterAnalyzer(FilterAnalyzer&&) noexcept = default;
    FilterAnalyzer& operator=(const FilterAnalyzer&) = default;
    FilterAnalyzer& operator=(FilterAnalyzer&&) noexcept = default;
    ~FilterAnalyzer() = default;

    // Tokens, verdict and error of filter; no completion.
    Analysis Analyze(std::string_view filter) const;
    // The same, and the completion at cursor (a byte offset; past the end is the end), at most
    // limit suggestions.
    Analysis Analyze(std::string_view filter, std::size_t cursor, std::size_t limit = 20) const;

    // The token under the cursor: the one that holds the byte at cursor, or else the one that
    // ends at it (the word just typed); null when the cursor is in white space or past the
    // tokens. The pointer is into analysis.tokens.
    static const Token* TokenAt(const Analysis& analysis, std::size_t cursor) noexcept;

    // The text after taking suggestion from completion (both of an analysis of filter), and the
    // cursor after the text taken. The suggestion replaces what it completes, the part of the
    // word before the cursor, and the rest of the word is kept where it goes on from it: of a
    // designator, the components after the one at the cursor ("tc|p.port" and tcp: "tcp.port";
    // "tcp.p|ort" and tcp.payload: "tcp.payload"; "i|p.src" and ipv6: "ipv6.src"), and nothing
    // that the suggestion already ends with. Of any other word, the whole word is replaced
    // ("ip.proto == T|C" and TCP: "ip.proto == TCP"). A completion or suggestion of another
    // text gives a text spliced at the completion's span, clamped to filter.
    struct Applied {
        std::string text;
        std::size_t cursor = 0;
    };
    static Applied Apply(std::string_view filter, const Completion& completion,
                         const Suggestion& suggestion);

  private:
    std::shared_ptr<internal::FilterState> mState;
};

}  // namespace Halvik::Dorrant::IP
