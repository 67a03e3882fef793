// tokencat serve's HTTP layer on loopback, over a handler that echoes what it was asked, with
// timeouts and a connection cap small enough for a test: pipelining, the Host check, what the
// layer answers itself, and clients that are slow, idle or too many.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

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
    // "/big?N": N bytes, for answers larger than the kernel's buffers.
    if (target.starts_with("/big?"))
        return Response{
            200, "text/plain", std::string(std::stoul(std::string(target.substr(5))), 'b'), {}};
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
    EXPECT_EQ(head->status, 200);                                            // answered as GET
    EXPECT_NE(head->head.find("Content-Length: 6\r\n"), std::string::npos);  // "GET /h"
    EXPECT_EQ(client.Next()->body, "GET /c");

    // A burst beyond what one turn answers (16): every request answered.
    std::string burst;
    for (int i = 0; i < 20; ++i) burst += Get("/n" + std::to_string(i));
    client.Send(burst);
    for (int i = 0; i < 20; ++i) {
        const auto answer = client.Next();
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(answer->body, "GET /n" + std::to_string(i));
    }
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
        {"", "1.2", 400},  // and so does every later 1.x
        {"", "1.9", 400},
        {"Host: evil.example" + port, "1.9", 421},
        {"Host: localhost" + port + "\r\nHost: localhost" + port, "1.1", 400},
        {"Host: localhost" + port + "\r\nHost: localhost" + port, "1.0", 400},  // two: never
        {"Host: evil.example" + port + "\r\nHost: localhost" + port, "1.0", 400},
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

TEST_F(HttpServerTest, TakesAnAbsoluteFormTargetsAuthorityForItsHost) {
    const std::string port = ":" + std::to_string(server.Port());
    const struct {
        std::string head;
        int status;
        std::string body;  // what the handler was asked
    } cases[] = {
        {"GET http://127.0.0.1" + port + "/a?b HTTP/1.1\r\nHost: evil.example\r\n\r\n", 200,
         "GET /a?b"},
        {"GET HTTP://LocalHost" + port + "?q=1 HTTP/1.0\r\n\r\n", 200, "GET /?q=1"},
        {"GET http://127.0.0.1" + port + " HTTP/1.0\r\n\r\n", 200, "GET /"},
        {"GET http://evil.example" + port + "/a HTTP/1.1\r\nHost: 127.0.0.1" + port + "\r\n\r\n",
         421, ""},
        {"GET http://127.0.0.1" + port + "/a HTTP/1.1\r\n\r\n", 400, ""},  // 1.1 still needs Host
        {"GET https://127.0.0.1" + port + "/a HTTP/1.1\r\nHost: 127.0.0.1" + port + "\r\n\r\n", 400,
         ""},
        {"GET a/b HTTP/1.1\r\nHost: 127.0.0.1" + port + "\r\n\r\n", 400, ""},
        {"OPTIONS * HTTP/1.1\r\nHost: 127.0.0.1" + port + "\r\n\r\n", 400, ""},
    };
    for (const auto& c : cases) {
        const auto answer = Ask(c.head);
        ASSERT_TRUE(answer) << c.head;
        EXPECT_EQ(answer->status, c.status) << c.head;
        if (c.status == 200) {
            EXPECT_EQ(answer->body, c.body);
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
        // With a Host, so that nothing else is wrong with them.
        {"GET / HTTP/1.1\r\nHost: " + Host() + "\r\nX: a\rb\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: " + Host() + "\r\nX: \x01\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: " + Host() + "\r\nTransfer-Encoding: gzip\r\n\r\n", 400},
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
    // A body that is itself a request, and a request after it: neither is ever answered.
    const std::string body = Get("/never");
    RawClient client(server.Port());
    client.Send("POST /x HTTP/1.1\r\nHost: " + Host() + "\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body + Get("/nor-this"));
    const auto answer = client.Next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 405);
    EXPECT_EQ(answer->body, "POST /x");
    EXPECT_NE(answer->head.find("Connection: close"), std::string::npos);
    EXPECT_FALSE(client.Next(2s));
    EXPECT_TRUE(client.Closed(100ms));
}

TEST_F(HttpServerTest, DropsSlowAndIdleClients) {
    // A head that does not arrive in time: 408, then closed.
    RawClient slow(server.Port());
    slow.Send("GET / HT");
    const auto late = slow.Next(3s);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 408);
    EXPECT_TRUE(slow.Closed(2s));

    // Bytes more often than the head timeout, into a head or as empty lines: the head's time
    // runs from its first byte (of those after the one free empty line) all the same.
    for (const std::string piece : {"a", "\r\n"}) {
        RawClient trickling(server.Port());
        trickling.Send(piece == "a" ? "GET /" : "");
        const auto start = std::chrono::steady_clock::now();
        std::optional<Answer> answer;
        while (!answer && std::chrono::steady_clock::now() - start < 3s) {
            trickling.Send(piece);
            answer = trickling.Next(50ms);
        }
        ASSERT_TRUE(answer) << piece;
        EXPECT_EQ(answer->status, 408);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms + 1s);
    }
    // One empty line is free: the connection is idle, closed without an answer.
    RawClient blank(server.Port());
    blank.Send("\r\n");
    EXPECT_FALSE(blank.Next(3s));
    EXPECT_TRUE(blank.Closed(100ms));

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
    // A refused client that has sent its request (unread by the server) still gets its 503,
    // and an orderly end, not a reset that could destroy it.
    for (int i = 0; i < 3; ++i) {
        RawClient extra(port);
        extra.Send(get);
        std::this_thread::sleep_for(50ms);
        const auto refused = extra.Next();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503);
        EXPECT_EQ(refused->body.rfind("{\"error\":\"", 0), 0u);
        EXPECT_TRUE(extra.Closed(2s));
        EXPECT_FALSE(extra.WasReset());
    }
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

TEST(HttpServerCapTest, CapsTheConnectionsOfOnePeer) {
    HttpServerOptions options;
    options.maxPerPeer = 2;
    Running running(options);
    const int port = running.server.Port();
    const std::string get =
        "GET /a HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    RawClient first(port);
    RawClient second(port);
    for (RawClient* client : {&first, &second}) {
        client->Send(get);
        ASSERT_TRUE(client->Next());
    }
    RawClient third(port);
    const auto refused = third.Next();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
}

TEST(HttpServerLimitsTest, RunsALoopACpuOfItsOwnAndNoMoreConnectionsThanDescriptors) {
    const auto handler = [](std::string_view, std::string_view) { return Response{}; };
    // One CPU to run on (the machine may have many): the fewest loops, 4.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t loops = HttpServer("127.0.0.1", 0, handler).Threads();
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(loops, 4u);

    // 150 descriptors: room for fewer than 150 connections, so that one more is told 503.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 150) limit.rlim_cur = 150;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    HttpServerOptions options;
    options.threads = 4;
    const std::size_t cap = HttpServer("127.0.0.1", 0, handler, options).MaxConnections();
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_GE(cap, 1u);
    EXPECT_LT(cap, static_cast<std::size_t>(limit.rlim_cur) - 8);
}

// Timers that a client's bytes must not move on, each with its own server and short limits.
class HttpServerTimerTest : public ::testing::Test {
  protected:
    static HttpServerOptions Options() {
        HttpServerOptions options;
        options.threads = 2;
        options.headTimeout = 5s;  // long: none of these tests ends by them
        options.idleTimeout = 5s;
        return options;
    }
    static std::string Get(int port, const std::string& target) {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
               "\r\n\r\n";
    }
    static auto Since(std::chrono::steady_clock::time_point start) {
        return std::chrono::steady_clock::now() - start;
    }
};

TEST_F(HttpServerTimerTest, AnswersPipelinedAnswersOfAnySizeWithoutAStall) {
    Running running(Options());
    const int port = running.server.Port();
    RawClient client(port);
    std::string requests;
    for (int i = 0; i < 6; ++i) requests += Get(port, "/big?200000");  // each over 64 KiB
    for (int i = 0; i < 20; ++i) requests += Get(port, "/after");      // more than a turn's 16
    const auto start = std::chrono::steady_clock::now();
    client.Send(requests);
    for (int i = 0; i < 6; ++i) {
        const auto answer = client.Next();
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(answer->body.size(), 200000u);
    }
    for (int i = 0; i < 20; ++i) {
        const auto small = client.Next();
        ASSERT_TRUE(small) << i;
        EXPECT_EQ(small->body, "GET /after");
    }
    EXPECT_LT(Since(start), 4s);  // a stall waits for the 5 s timers
}

TEST_F(HttpServerTimerTest, BoundsTheLingerAfterAClosingAnswerInTimeAndBytes) {
    // In time: a byte every 50 ms after the answer does not keep the connection.
    HttpServerOptions timed = Options();
    timed.lingerTimeout = 300ms;
    Running byTime(timed);
    RawClient trickling(byTime.server.Port());
    trickling.Send("GET /a HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(trickling.Next());
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(trickling.SendUntilRefused("x", 50ms, 4s));
    EXPECT_LT(Since(start), 300ms + 1500ms);

    // In bytes: a flood after the answer is cut off long before its time is up.
    HttpServerOptions counted = Options();
    counted.lingerTimeout = 10s;
    counted.lingerBytes = 16 * 1024;
    Running byBytes(counted);
    RawClient flooding(byBytes.server.Port());
    flooding.Send("GET /a HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(byBytes.server.Port()) +
                  "\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(flooding.Next());
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(flooding.FloodUntilRefused(4s));
    EXPECT_LT(Since(start), 2s);
}

TEST_F(HttpServerTimerTest, DropsAClientThatDoesNotReadItsAnswerWithinTheWriteTimeout) {
    HttpServerOptions options = Options();
    options.writeTimeout = 500ms;
    Running running(options);
    const int port = running.server.Port();
    constexpr int kSmall = 4096;  // the client's receive buffer

    // Reads nothing of an answer that the kernel's own buffers would take whole (they grow to
    // megabytes): reset (the server's kernel frees the rest) in time.
    RawClient still(port, kSmall);
    still.Send(Get(port, "/big?1000000"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(still.ResetWithin(500ms + 2s));
    EXPECT_LT(Since(start), 500ms + 2s);

    // Pipelines requests and reads nothing: the same.
    RawClient piling(port, kSmall);
    std::string requests;
    for (int i = 0; i < 40; ++i) requests += Get(port, "/big?100000");
    piling.Send(requests);
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(piling.ResetWithin(500ms + 2s));

    // Reads a few KiB at a time, each letting a write through: the answer is timed whole.
    RawClient sipping(port, kSmall);
    sipping.Send(Get(port, "/big?4000000"));
    start = std::chrono::steady_clock::now();
    while (Since(start) < 4s && sipping.ReadSome(kSmall, 20ms)) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(sipping.WasReset());
    EXPECT_LT(Since(start), 500ms + 2s);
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
