// Request heads for tokencat serve's head reader, as a connection receives them: any bytes (the
// seed corpus holds real heads), grown to its limits on demand (a field line repeated to about
// 64 fields, a target padded to about 8 KiB, a value to about 16 KiB of head), and read in pieces
// cut where the input says. Every way of cutting must end as the head read whole does (same
// outcome, status, size and fields); a verdict, once given for a prefix, is the whole's; an
// incomplete head is within the head limit; a complete head keeps every limit; a refusal has one
// of the statuses the reader gives and a message.
//
// Input: the head's bytes, then (read from the end) a byte for the growth (0 none, 1 repeat the
// first field line, 2 pad the target, 3 pad the first field's value), two for its amount, one for
// the count of cuts and two a cut.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "HttpHead.h"
#include "Require.h"

namespace {

using tokencat::serve::HttpHead;

bool Same(const HttpHead& a, const HttpHead& b) {
    return a.outcome == b.outcome && a.status == b.status && a.message == b.message &&
           a.size == b.size && a.method == b.method && a.target == b.target &&
           a.authority == b.authority && a.minor == b.minor && a.host == b.host &&
           a.hosts == b.hosts && a.fields == b.fields && a.close == b.close && a.body == b.body;
}

// The head grown towards one of its limits.
std::string Grow(std::string head, int growth, std::size_t amount) {
    const std::size_t lineEnd = head.find('\n');
    if (lineEnd == std::string::npos) return head;
    switch (growth) {
        case 1: {  // the first field line, repeated: field counts about the limit
            const std::size_t fieldEnd = head.find('\n', lineEnd + 1);
            if (fieldEnd == std::string::npos) return head;
            const std::string field = head.substr(lineEnd + 1, fieldEnd - lineEnd);
            std::string copies;
            for (std::size_t i = 0; i < amount % 72; ++i) copies += field;
            head.insert(lineEnd + 1, copies);
            return head;
        }
        case 2: {  // the target padded: target sizes about the limit
            const std::size_t slash = head.find('/');
            if (slash == std::string::npos || slash > lineEnd) return head;
            head.insert(slash + 1, std::string(HttpHead::kMaxTarget - 16 + amount % 32, 'a'));
            return head;
        }
        case 3: {  // the first field's value padded: head sizes about the limit
            const std::size_t colon = head.find(':', lineEnd);
            if (colon == std::string::npos) return head;
            head.insert(colon + 1, std::string(HttpHead::kMaxHead - 256 + amount % 512, 'v'));
            return head;
        }
        default:
            return head;
    }
}

void Check(const HttpHead& head, std::string_view bytes) {
    switch (head.outcome) {
        case HttpHead::Outcome::Incomplete:
            REQUIRE(bytes.size() <= HttpHead::kMaxHead);
            break;
        case HttpHead::Outcome::Complete:
            REQUIRE(head.size > 0 && head.size <= bytes.size() && head.size <= HttpHead::kMaxHead);
            REQUIRE(bytes[head.size - 1] == '\n');
            REQUIRE(!head.method.empty() && head.method.size() <= HttpHead::kMaxMethod);
            REQUIRE(!head.target.empty() && head.target.front() == '/');
            REQUIRE(head.target.size() <= HttpHead::kMaxTarget);
            REQUIRE(head.fields <= HttpHead::kMaxFields && head.hosts <= head.fields);
            REQUIRE(head.minor >= 0 && head.minor <= 9);
            REQUIRE(!head.host || head.host->find_first_of(std::string_view("\r\n\0\x7f", 4)) ==
                                      std::string::npos);
            break;
        case HttpHead::Outcome::Malformed:
            REQUIRE(head.status == 400 || head.status == 414 || head.status == 431 ||
                    head.status == 505);
            REQUIRE(!head.message.empty());
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int growth = input.ConsumeIntegralInRange<int>(0, 3);
    const std::size_t amount = input.ConsumeIntegral<std::uint16_t>();
    const int cutCount = input.ConsumeIntegralInRange<int>(0, 8);
    std::vector<std::size_t> cuts;
    for (int i = 0; i < cutCount; ++i) cuts.push_back(input.ConsumeIntegral<std::uint16_t>());
    const std::string bytes = Grow(input.ConsumeRemainingBytesAsString(), growth, amount);

    const HttpHead whole = HttpHead::Parse(bytes);
    Check(whole, bytes);
    // Read in the pieces the input cuts, then whole: the same head.
    for (std::size_t& cut : cuts) cut = bytes.empty() ? 0 : cut % (bytes.size() + 1);
    std::sort(cuts.begin(), cuts.end());
    HttpHead::Reader reader;
    for (const std::size_t cut : cuts) {
        const std::string_view prefix = std::string_view(bytes).substr(0, cut);
        const HttpHead& sofar = reader.Read(prefix);
        Check(sofar, prefix);
        // A verdict given early is the whole's; and a fresh read of the prefix agrees.
        if (sofar.outcome != HttpHead::Outcome::Incomplete) REQUIRE(Same(sofar, whole));
        REQUIRE(Same(HttpHead::Parse(prefix), sofar));
    }
    REQUIRE(Same(reader.Read(bytes), whole));
    // A byte at a time, for heads of a usual size.
    if (bytes.size() <= 4096) {
        HttpHead::Reader trickled;
        for (std::size_t end = 1; end <= bytes.size(); ++end)
            if (trickled.Read(std::string_view(bytes).substr(0, end)).outcome !=
                HttpHead::Outcome::Incomplete)
                break;
        REQUIRE(Same(trickled.Read(bytes), whole));
    }
    return 0;
}
