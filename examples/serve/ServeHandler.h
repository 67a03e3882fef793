// ServeHandler: the request handling of `tokencat serve`, apart from any socket.
//
// It takes a request (method and request target: the path and its query string, still
// percent-encoded, as the request line carries them) and answers with a status, a content type
// and a body: the page's files, or JSON over one finder's catalogue. The HTTP layer (ServeHttp.h)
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
// limit defaults to 20 and is at most kMaxLimit; offset defaults to 0. A missing required
// parameter, one given twice, an unknown one, a malformed number or percent-encoding, a text
// over kMaxText bytes are 400; an unknown path, token or protocol 404 (a token or protocol with
// "suggestions"); a method other than GET 405. Every error body is {"error": "..."}.
//
// Text. Designators and display names are bytes; where they are not valid UTF-8, each invalid
// sequence is replaced with U+FFFD in the JSON, so an answer is always valid JSON. Parameters may
// hold any byte (NUL included): they reach the finder as they are.
//
// Ownership and threading. The handler holds a copy of the finder (which shares its index and
// the manager's listings) and the value-table reader. Handle is const and may be called from any
// number of threads at once, as the finder may; the reader must allow that too.
//
// Failures. Handle throws nothing: an exception from the finder or the reader (memory running
// out) is answered with 500 and a JSON error.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/TokenDefinition.h"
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

    // The headers every answer carries: a Content-Security-Policy that allows this origin's own
    // scripts, styles and requests only, and no sniffing, framing or referrer.
    static const std::vector<std::pair<std::string, std::string>>& SecurityHeaders();

    // values may be empty: no token then has a value table.
    ServeHandler(Halvik::Dorrant::IP::TokenFinder finder, ValueTableReader values);

    Response Handle(std::string_view method, std::string_view target) const noexcept;

  private:
    Response Route(std::string_view method, std::string_view target) const;

    Halvik::Dorrant::IP::TokenFinder mFinder;
    ValueTableReader mValues;
};

}  // namespace tokencat::serve
