// tokencat serve's HTTP layer on loopback, over a handler that echoes what it was asked, with
// timeouts and a connection cap small enough for a test: pipelining, the Host check, what the
// layer answers itself, and clients that are slow, idle or too many.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "RawClient.h"

namespace {

using namespace std::chrono_literals;
using servetest::Answer;
using servetest::RawClient;
using tokencat::serve::HttpServer;
using tokencat::serve::HttpServerOptions;
using tokencat::serve::Response;

Response Echo(std::string_view method, std::string_view target) {
    // A slow answer first shows that a later one does not overtake it.
    if (target == "/slow") std::this_thread::sleep_for(100ms);
    return Response{method == "GET" ? 200 : 405,
                    "text/plain",
                    std::string(method) + " " + std::string(target),
                    {}};
}

// A server running on a thread of its own while it lives.
struct Running {
    explicit Running(HttpServerOptions options)
        : server("127.0.0.1", 0, Echo, std::move(options)), runner([this] { server.Run(); }) {}
    ~Running() {
        server.Stop();
        runner.join();
    }
    HttpServer server;
    std::thread runner;
};

class HttpServerTest : public ::testing::Test {
  protected:
    static HttpServerOptions Options() {
        HttpServerOptions options;
        options.threads = 4;
        options.maxConnections = 8;
        options.headTimeout = 300ms;
        options.idleTimeout = 300ms;
        options.allowedHosts = {"Tokencat.Example"};
        options.headers = {{"X-Frame-Options", "DENY"}};
        return options;
    }

    HttpServerTest() : running(Options()), server(running.server) {}

    std::string Host() const { return "127.0.0.1:" + std::to_string(server.Port()); }
    std::string Get(const std::string& target) const {
        return "GET " + target + " HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n";
    }
    // One request on a new connection.
    std::optional<Answer> Ask(const std::string& bytes) const {
        RawClient client(server.Port());
        client.Send(bytes);
        return client.Next();
    }

    Running running;
    HttpServer& server;
};

TEST_F(HttpServerTest, AnswersPipelinedRequestsInOrderOnOneConnection) {
    RawClient client(server.Port());
    ASSERT_TRUE(client.Connected());
    client.Send(Get("/slow") + Get("/a") + "BREW /pot HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n" +
                Get("/b"));
    for (const std::string expected : {"GET /slow", "GET /a", "BREW /pot", "GET /b"}) {
        const auto answer = client.Next();
        ASSERT_TRUE(answer) << expected;
        EXPECT_EQ(answer->body, expected);
        EXPECT_EQ(answer->status, expected.starts_with("BREW") ? 405 : 200);
        EXPECT_NE(answer->head.find("X-Frame-Options: DENY\r\n"), std::string::npos);
    }
    // The connection stays open for more; an answer to HEAD has no body, so the next answer
    // follows its head.
    client.Send("HEAD /h HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n" + Get("/c"));
    const auto head = client.Next(5s, true);
    ASSERT_TRUE(head);
    EXPECT_NE(head->head.find("Content-Length: 7\r\n"), std::string::npos);  // "HEAD /h"
    EXPECT_EQ(client.Next()->body, "GET /c");
}

TEST_F(HttpServerTest, AnswersOnlyForItsOwnAndLoopbackNames) {
    const std::string port = ":" + std::to_string(server.Port());
    const struct {
        std::string fields;  // the head's fields
        std::string version;
        int status;
    } cases[] = {
        {"Host: 127.0.0.1" + port, "1.1", 200},
        {"Host: localhost" + port, "1.1", 200},
        {"Host: LocalHost" + port, "1.1", 200},
        {"Host: [::1]" + port, "1.1", 200},
        {"Host: tokencat.example" + port, "1.1", 200},  // the allowed name of the options
        {"", "1.0", 200},                               // HTTP/1.0 may leave Host out
        {"Host: evil.example" + port, "1.1", 421},      // a rebound name
        {"Host: evil.example" + port, "1.0", 421},
        {"Host: localhost.evil.example" + port, "1.1", 421},
        {"Host: 127.0.0.1", "1.1", 421},    // the port left out
        {"Host: 127.0.0.1:1", "1.1", 421},  // another port
        {"Host: 127.0.0.1" + port + "x", "1.1", 421},
        {"Host: ", "1.1", 421},
        {"", "1.1", 400},  // HTTP/1.1 needs one
        {"Host: localhost" + port + "\r\nHost: localhost" + port, "1.1", 400},
    };
    for (const auto& c : cases) {
        const auto answer = Ask("GET / HTTP/" + c.version + "\r\n" + c.fields +
                                (c.fields.empty() ? "" : "\r\n") + "\r\n");
        ASSERT_TRUE(answer) << c.fields;
        EXPECT_EQ(answer->status, c.status) << c.fields << " HTTP/" << c.version;
        if (c.status != 200) {
            EXPECT_NE(answer->head.find("Content-Type: application/json"), std::string::npos);
            EXPECT_EQ(answer->body.rfind("{\"error\":\"", 0), 0u) << answer->body;
            EXPECT_NE(answer->head.find("X-Frame-Options: DENY"), std::string::npos);
        }
    }
}

TEST_F(HttpServerTest, RefusesMalformedHeadsWithJsonAndCloses) {
    const struct {
        std::string bytes;
        int status;
    } cases[] = {
        {"GET / HTTP/1.1 extra\r\n\r\n", 400},
        {"GET / HTTP/3.0\r\n\r\n", 505},
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"GET / HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", 431},
    };
    for (const auto& c : cases) {
        RawClient client(server.Port());
        client.Send(c.bytes);
        const auto answer = client.Next();
        ASSERT_TRUE(answer) << c.status;
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body.rfind("{\"error\":\"", 0), 0u);
        EXPECT_NE(answer->head.find("Connection: close"), std::string::npos);
        EXPECT_TRUE(client.Closed(2s));
    }
}

TEST_F(HttpServerTest, AnswersARequestWithABodyThenCloses) {
    RawClient client(server.Port());
    client.Send("POST /x HTTP/1.1\r\nHost: " + Host() + "\r\nContent-Length: 5\r\n\r\nhello" +
                Get("/never"));
    const auto answer = client.Next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 405);
    EXPECT_EQ(answer->body, "POST /x");
    EXPECT_TRUE(client.Closed(2s));  // the body, and what follows it, are never read as requests
}

TEST_F(HttpServerTest, DropsSlowAndIdleClients) {
    // A head that does not arrive in time: 408, then closed.
    RawClient slow(server.Port());
    slow.Send("GET / HT");
    const auto late = slow.Next(3s);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 408);
    EXPECT_TRUE(slow.Closed(2s));

    // An idle connection is closed without a word, also after an answer.
    RawClient idle(server.Port());
    EXPECT_TRUE(idle.Closed(3s));
    RawClient kept(server.Port());
    kept.Send(Get("/a"));
    ASSERT_TRUE(kept.Next());
    EXPECT_TRUE(kept.Closed(3s));
}

TEST(HttpServerCapTest, RefusesBeyondTheCapUntilAConnectionCloses) {
    HttpServerOptions options;
    options.maxConnections = 4;  // timeouts long enough never to matter here
    Running running(options);
    const int port = running.server.Port();
    const std::string get =
        "GET /a HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    // Each held connection answered once: the server has it.
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawClient>(port));
        held.back()->Send(get);
        ASSERT_TRUE(held.back()->Next());
    }
    RawClient extra(port);
    const auto refused = extra.Next();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->body.rfind("{\"error\":\"", 0), 0u);
    EXPECT_TRUE(extra.Closed(2s));
    // One closes; a new client is served once the server has seen it go.
    held.front().reset();
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        RawClient next(port);
        next.Send(get);
        const auto answer = next.Next();
        served = answer && answer->status == 200;
        if (!served) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(served);
}

TEST_F(HttpServerTest, KeepsTrickledHeadsFromDelayingOthers) {
    // Seven connections each sending a byte at a time; another client is answered meanwhile.
    std::vector<std::unique_ptr<RawClient>> trickling;
    for (int i = 0; i < 7; ++i) {
        trickling.push_back(std::make_unique<RawClient>(server.Port()));
        trickling.back()->Send("G");
    }
    const auto answer = Ask(Get("/other"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "GET /other");
}

TEST(HttpServerBindTest, ThrowsWhereItCannotListen) {
    const auto handler = [](std::string_view, std::string_view) { return Response{}; };
    EXPECT_THROW(HttpServer("256.0.0.1", 0, handler), std::system_error);
    HttpServer first("127.0.0.1", 0, handler);
    EXPECT_THROW(HttpServer("127.0.0.1", first.Port(), handler), std::system_error);
}

}  // namespace
