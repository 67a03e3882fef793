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
    EXPECT_FALSE(HttpHead::Parse("POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n").body);
    EXPECT_FALSE(HttpHead::Parse("GET / HTTP/1.1\r\n\r\n").host.has_value());
}

TEST(HttpHeadTest, WaitsForTheEmptyLineAndRefusesWhatCannotBecomeAHead) {
    const std::string longTarget(HttpHead::kMaxTarget + 1, 'a');
    const std::string manyFields = [] {
        std::string fields;
        for (std::size_t i = 0; i <= HttpHead::kMaxFields; ++i) fields += "X: y\r\n";
        return fields;
    }();
    const struct {
        std::string bytes;
        Outcome outcome;
        int status;
    } cases[] = {
        {"", Outcome::Incomplete, 0},
        {"\r\n", Outcome::Incomplete, 0},
        {"GET / HTTP/1.1", Outcome::Incomplete, 0},
        {"GET / HTTP/1.1\r\nHost: a\r\n", Outcome::Incomplete, 0},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r", Outcome::Incomplete, 0},
        {"GET /" + longTarget + std::string(40, 'a'), Outcome::Malformed, 414},  // before its end
        {"GET /" + longTarget + " HTTP/1.1\r\n\r\n", Outcome::Malformed, 414},
        {"GET / HTTP/1.1\r\nX: " + std::string(HttpHead::kMaxHead, 'x'), Outcome::Malformed, 431},
        {"GET / HTTP/1.1\r\n" + manyFields + "\r\n", Outcome::Malformed, 431},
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

}  // namespace
