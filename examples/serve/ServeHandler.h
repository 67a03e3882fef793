// ServeHandler: the request handling of `tokencat serve`, apart from any socket.
//
// It takes a request (method and request target: the path and its query string, still
// percent-encoded, as the request line carries them) and answers with a status, a content type
// and a body: the page's files, or JSON over one finder's catalogue. The HTTP layer (HttpServer.h)
// adds only the socket; the unit tests and the fuzz target call Handle directly.
//
// The API (every answer JSON, UTF-8; parameters in the query string, percent-encoded, '+' a
// space):
//   GET /api/complete?prefix=P[&limit=N][&fold=0|1][&kind=any|protocol|field]
//   GET /api/components?prefix=P[&limit=N][&kind=...]
//   GET /api/search?q=WORDS[&limit=N][&within=PROTOCOL][&kind=...]
//   GET /api/suggest?text=T[&limit=N]
//   GET /api/token?designator=D[&kind=...]
//   GET /api/fields?protocol=P[&offset=O][&limit=N]
//   GET /api/analyze?filter=F[&cursor=N][&offset=O][&limit=N]
// limit defaults to 20 and is at most kMaxLimit; offset defaults to 0 (for /api/analyze, the
// completions skipped: the page asks for the rest of a long list so); cursor (a byte offset into
// the filter) defaults to its end, and one past the end is the end. A missing required
// parameter, one given twice, an unknown one, a malformed number (anything but decimal digits:
// "5x", "-1", " 5") or percent-encoding, a text over kMaxText bytes are 400; an unknown path,
// token or protocol 404 (a token or protocol with "suggestions"); a method other than GET on a
// path that exists 405 (with "Allow: GET, HEAD": the server answers HEAD as GET, without the
// body). An unknown path is 404 whatever the method: there is
// nothing there to allow. Every error body is {"error": "..."}.
//
// /api/token answers a field's value table as {"value", "text", "name"}: value the number as
// the field's format reads it (the 32 bits unsigned for the formats that print hexadecimal or
// octal first: hexadecimal, octal, hexadecimal_decimal; signed otherwise), text as the format
// prints it (catalogue/TokenText.h ValueText). /api/analyze answers the FilterAnalyzer's analysis
// at the cursor as {"verdict", "error", "tokens", "completion", "current"} (every offset and
// length in bytes of the filter); "current" is what /api/token answers for the token at the
// cursor (the one holding it, else the one ending at it, else the last before it; for an
// operator or a value, the field it is compared with), or null.
//
// A protocol's fields (/api/fields, and its "fields" count) are those the finder lists under it
// (their scope is the protocol), then the fields without a scope whose designator names it: the
// longest of its leading components ("lte-rrc.x.y": "lte-rrc.x", then "lte-rrc") that is a
// protocol's designator, or, failing that, that is one with '-' and '_' taken alike (lte_rrc).
// A catalogue's field whose designator does not start with its protocol's has no scope (the
// library qualifies a field's designator with its scope's), so without this lte_rrc would list
// 10 of the 7,483 fields the analyser's dump lists under it. Such a field whose designator names
// no protocol is in no protocol's list; one that names another protocol is in that one's.
//
// Text. Designators and display names are bytes; where they are not valid UTF-8, each invalid
// sequence is replaced with U+FFFD in the JSON, so an answer is always valid JSON. Parameters may
// hold any byte (NUL included): they reach the finder as they are.
//
// Ownership and threading. The handler holds a copy of the finder (which shares its index and
// the manager's listings), the value-table reader, and a FilterAnalyzer over both (which keeps
// the value tables it reads; copies of a handler share them). Handle is const and may be called
// from any number of threads at once, as the finder and the analyzer may; the reader must allow
// that too. A moved-from handler answers as one over an empty catalogue.
//
// Failures. Handle throws nothing: an exception from the finder or the reader (memory running
// out) is answered with 500 and a JSON error.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/TokenDefinition.h"
#include "filter/FilterAnalyzer.h"
#include "finder/TokenFinder.h"
#include "values/VValueTableConsumer.h"

namespace tokencat::serve {

// One answer.
struct Response {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // beyond the security headers
};

// Reports the value table of a definition into the consumer and answers true, or answers false
// when the model has none for it.
using ValueTableReader =
    std::function<bool(const Halvik::Dorrant::IP::TokenDefinition&, ::VValueTableConsumer&)>;

class ServeHandler {
  public:
    static constexpr std::size_t kMaxLimit = 10000;
    static constexpr std::size_t kMaxText = 4096;
    static constexpr std::size_t kDefaultLimit = 20;
    // The values of the current token that /api/analyze carries (the side panel's first rows;
    // /api/token gives them all): a keystroke's answer stays small for tables of thousands.
    static constexpr std::size_t kCurrentValues = 100;

    // The headers every answer carries: a Content-Security-Policy that allows this origin's own
    // scripts, styles and requests only, and no sniffing, framing or referrer.
    static const std::vector<std::pair<std::string, std::string>>& SecurityHeaders();

    // values may be empty: no token then has a value table.
    ServeHandler(Halvik::Dorrant::IP::TokenFinder finder, ValueTableReader values);

    Response Handle(std::string_view method, std::string_view target) const noexcept;

  private:
    // The fields without a scope that a protocol's designator names, by that designator.
    using ExtraFields =
        std::unordered_map<std::string,
                           std::vector<std::shared_ptr<Halvik::Dorrant::IP::TokenDefinition>>>;

    Response Route(std::string_view method, std::string_view target) const;
    const std::vector<std::shared_ptr<Halvik::Dorrant::IP::TokenDefinition>>& ExtraFieldsOf(
        const Halvik::Dorrant::IP::TokenDefinition& protocol) const;

    Halvik::Dorrant::IP::TokenFinder mFinder;
    ValueTableReader mValues;
    Halvik::Dorrant::IP::FilterAnalyzer mAnalyzer;
    std::shared_ptr<const ExtraFields> mExtraFields;  // shared by copies; null once moved from
};

}  // namespace tokencat::serve
