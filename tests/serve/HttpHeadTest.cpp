// The request heads tokencat serve's HTTP layer reads: complete, cut short, malformed.
#include <gtest/gtest.h>

#include <string>

#include "HttpHead.h"

namespace {

using tokencat::serve::HttpHead;
using Outcome = HttpHead::Outcome;

TEST(HttpHeadTest, ReadsRequestLineAndTheFieldsItNeeds) {
    const std::string bytes =
        "\r\nGET /api/complete?prefix=t HTTP/1.1\r\nhOsT:  localhost:8080 \r\n"
        "Connection: keep-alive, Close\r\nX-Other: a:b\r\n\r\nGET / HTTP/1.1\r\n";
    const HttpHead head = HttpHead::Parse(bytes);
    ASSERT_EQ(head.outcome, Outcome::Complete) << head.message;
    EXPECT_EQ(head.method, "GET");
    EXPECT_EQ(head.target, "/api/complete?prefix=t");
    EXPECT_EQ(head.minor, 1);
    EXPECT_EQ(head.host, "localhost:8080");
    EXPECT_EQ(head.hosts, 1u);
    EXPECT_TRUE(head.close);
    EXPECT_FALSE(head.body);
    EXPECT_EQ(bytes.substr(head.size), "GET / HTTP/1.1\r\n");  // the next request stays

    const HttpHead bare = HttpHead::Parse("BREW /pot HTTP/1.0\nHost: a\nHost: b\n\n");
    ASSERT_EQ(bare.outcome, Outcome::Complete);
    EXPECT_EQ(bare.method, "BREW");  // any method: the handler answers it
    EXPECT_EQ(bare.hosts, 2u);
    EXPECT_TRUE(bare.close);  // HTTP/1.0

    EXPECT_TRUE(HttpHead::Parse("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc").body);
    EXPECT_TRUE(HttpHead::Parse("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n").body);
    EXPECT_TRUE(
        HttpHead::Parse("POST / HTTP/1.1\r\nTransfer-Encoding: gzip, CHUNKED\r\n\r\n").body);
    EXPECT_FALSE(HttpHead::Parse("POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n").body);
    EXPECT_FALSE(HttpHead::Parse("GET / HTTP/1.1\r\n\r\n").host.has_value());
    EXPECT_EQ(HttpHead::Parse("GET / HTTP/1.1\r\nX: a\tb\x80\r\n\r\n").outcome, Outcome::Complete);

    // An absolute-form target: its authority apart, its path the target.
    const HttpHead absolute = HttpHead::Parse("GET http://h:1?x HTTP/1.1\r\nHost: o\r\n\r\n");
    ASSERT_EQ(absolute.outcome, Outcome::Complete);
    EXPECT_EQ(absolute.authority, "h:1");
    EXPECT_EQ(absolute.target, "/?x");
    EXPECT_EQ(absolute.host, "o");
    EXPECT_FALSE(HttpHead::Parse("GET /a HTTP/1.1\r\n\r\n").authority);
}

TEST(HttpHeadTest, WaitsForTheEmptyLineAndRefusesWhatCannotBecomeAHead) {
    const std::string longTarget(HttpHead::kMaxTarget + 1, 'a');
    const std::string manyFields = [] {
        std::string fields;
        for (std::size_t i = 0; i <= HttpHead::kMaxFields; ++i) fields += "X: y\r\n";
        return fields;
    }();
    const auto fields = [](std::size_t count, std::size_t size) {
        std::string lines;
        for (std::size_t i = 0; i < count; ++i) lines += "X: " + std::string(size, 'y') + "\r\n";
        return lines;
    };
    const std::string maxTarget(HttpHead::kMaxTarget - 1, 'a');  // with its "/"
    const struct {
        std::string bytes;
        Outcome outcome;
        int status;
    } cases[] = {
        // The limits themselves are taken.
        {"GET / HTTP/1.1\r\n" + fields(HttpHead::kMaxFields, 1) + "\r\n", Outcome::Complete, 0},
        {"GET /" + maxTarget + " HTTP/1.1\r\n\r\n", Outcome::Complete, 0},
        {std::string(HttpHead::kMaxMethod, 'M') + " / HTTP/1.1\r\n\r\n", Outcome::Complete, 0},
        {"GET / HTTP/1.1\r\n" + fields(1, HttpHead::kMaxHead - 23) + "\r\n", Outcome::Complete, 0},
        // The head's size is the whole head's, however its lines are cut.
        {"GET / HTTP/1.1\r\n" + fields(1, HttpHead::kMaxHead - 22) + "\r\n", Outcome::Malformed,
         431},
        {"GET / HTTP/1.1\r\n" + fields(60, 300) + "\r\n", Outcome::Malformed, 431},
        {std::string(HttpHead::kMaxHead + 2, '\n') + "GET / HTTP/1.1\r\n\r\n", Outcome::Malformed,
         431},
        {std::string(HttpHead::kMaxMethod + 1, 'M') + " / HTTP/1.1\r\n\r\n", Outcome::Malformed,
         400},
        {std::string(HttpHead::kMaxMethod + 1, 'M'), Outcome::Malformed, 400},  // before its end
        {"GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", Outcome::Malformed, 400},         // a CR inside
        {std::string("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 25), Outcome::Malformed, 400},
        {"GET / HTTP/1.1\r\nX: a\x7f\r\n\r\n", Outcome::Malformed, 400},
        {"GET / HTTP/1.1\r\nX: \x1b[0m\r\n\r\n", Outcome::Malformed, 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", Outcome::Malformed, 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", Outcome::Malformed, 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked,\r\n\r\n", Outcome::Malformed, 400},
        {"GET * HTTP/1.1\r\n\r\n", Outcome::Malformed, 400},
        {"CONNECT h:443 HTTP/1.1\r\n\r\n", Outcome::Malformed, 400},
        {"GET http:// HTTP/1.1\r\n\r\n", Outcome::Malformed, 400},
        {"GET http://u@h/ HTTP/1.1\r\n\r\n", Outcome::Malformed, 400},
        {"GET / HTTP/1.1\r\r\n\r\n", Outcome::Malformed, 400},
        {"GET / HTTP/1.10\r\n\r\n", Outcome::Malformed, 400},
        {"", Outcome::Incomplete, 0},
        {"\r\n", Outcome::Incomplete, 0},
        {"GET / HTTP/1.1", Outcome::Incomplete, 0},
        {"GET / HTTP/1.1\r\nHost: a\r\n", Outcome::Incomplete, 0},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r", Outcome::Incomplete, 0},
        {"GET /" + longTarget + std::string(40, 'a'), Outcome::Malformed, 414},  // before its end
        {"GET /" + longTarget + " HTTP/1.1\r\n\r\n", Outcome::Malformed, 414},
        {"GET / HTTP/1.1\r\nX: " + std::string(HttpHead::kMaxHead, 'x'), Outcome::Malformed, 431},
        {"GET / HTTP/1.1\r\n" + manyFields + "\r\n", Outcome::Malformed, 431},
        {"GET / HTTP/1.1\r\n" + manyFields, Outcome::Malformed, 431},  // before the end
        {"GET / HTTP/2.0\r\n\r\n", Outcome::Malformed, 505},
        {"GET / HTTP/1.1 x\r\n\r\n", Outcome::Malformed, 400},
        {"GET /\r\n\r\n", Outcome::Malformed, 400},
        {"GET  / HTTP/1.1\r\n\r\n", Outcome::Malformed, 400},
        {"G(T / HTTP/1.1\r\n\r\n", Outcome::Malformed, 400},
        {"GET /\x01 HTTP/1.1\r\n\r\n", Outcome::Malformed, 400},
        {"GET / HTTP/1.1\r\n" + longTarget.substr(0, 10) + "\r\n\r\n", Outcome::Malformed, 400},
        {"GET / HTTP/1.1\r\nHost : a\r\n\r\n", Outcome::Malformed, 400},
        {"GET / HTTP/1.1\r\nHost: a\r\n folded\r\n\r\n", Outcome::Malformed, 400},
        {"GET / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", Outcome::Malformed, 400},
        {"GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", Outcome::Malformed,
         400},
        {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Outcome::Malformed, 400},
    };
    for (const auto& c : cases) {
        const HttpHead head = HttpHead::Parse(c.bytes);
        EXPECT_EQ(head.outcome, c.outcome) << c.bytes.substr(0, 60);
        EXPECT_EQ(head.status, c.status) << c.bytes.substr(0, 60);
        if (c.outcome == Outcome::Malformed) {
            EXPECT_FALSE(head.message.empty());
        }
    }
}

// A head's verdict does not depend on how its bytes arrive: read a byte at a time, or cut at
// every point, a Reader ends as one call over the whole does.
TEST(HttpHeadTest, ReadsAHeadCutAnywhereAsAWholeOne) {
    const std::string heads[] = {
        "\r\nGET /a?b HTTP/1.1\r\nHost: h:1\r\nConnection: close\r\n\r\nrest",
        "GET http://h:1/x HTTP/1.0\nHost: a\nHost: b\n\n",
        "GET /" + std::string(HttpHead::kMaxTarget, 'a') + " HTTP/1.1\r\n\r\n",  // 414
        "GET /" + std::string(HttpHead::kMaxTarget - 1, 'a') + "\r\n\r\n",       // 400
        "GET /" + std::string(HttpHead::kMaxTarget - 1, 'a') + " HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nX: " + std::string(HttpHead::kMaxHead, 'x') + "\r\n\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\nContent-Length: 1\r\n\r\n",
        "GET / HTTP/1.1\r\nX: a\r\n folded\r\n\r\n",
        "GET / HTTP/1.1\r\r\n",
    };
    const auto same = [](const HttpHead& a, const HttpHead& b) {
        return a.outcome == b.outcome && a.status == b.status && a.size == b.size &&
               a.method == b.method && a.target == b.target && a.authority == b.authority &&
               a.minor == b.minor && a.host == b.host && a.hosts == b.hosts &&
               a.fields == b.fields && a.close == b.close && a.body == b.body;
    };
    for (const std::string& bytes : heads) {
        const HttpHead whole = HttpHead::Parse(bytes);
        ASSERT_NE(whole.outcome, Outcome::Incomplete) << bytes.substr(0, 40);
        HttpHead::Reader trickled;
        HttpHead last;
        for (std::size_t end = 0; end <= bytes.size(); ++end) {
            last = trickled.Read(std::string_view(bytes).substr(0, end));
            if (last.outcome != Outcome::Incomplete) break;
        }
        EXPECT_TRUE(same(last, whole))
            << bytes.substr(0, 40) << ": " << last.status << " " << whole.status;
        for (std::size_t cut = 0; cut <= bytes.size(); cut += 97) {
            HttpHead::Reader reader;
            reader.Read(std::string_view(bytes).substr(0, cut));
            EXPECT_TRUE(same(reader.Read(bytes), whole)) << bytes.substr(0, 40) << " cut " << cut;
        }
    }
}

}  // namespace
