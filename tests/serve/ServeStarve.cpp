// serve_starve: idle and slow clients against tokencat serve, on loopback, while another client
// asks; prints how long that client waited.
//
//   serve_starve --port P [--connections 100] [--seconds 4] [--bound-ms 2000]
//
// Two rounds. Idle: the connections are opened and send nothing; then another client asks, once
// a second for the round. Slow: each connection sends one byte of a request head every 2 s (as a
// client on a bad link, or one holding the server on purpose), and another client asks, twice a
// second. Prints the longest wait of each round. Exits 1 when a request of the other client is
// not answered with 200 within the bound: the server would then be held by the others. It stops
// by itself after both rounds (about twice --seconds).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RawClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using servetest::RawClient;

struct Options {
    int port = 0;
    int connections = 100;
    double seconds = 4;
    double boundMs = 2000;
};

// One request of the other client on a new connection: its wait in ms, or -1 without a 200.
double Ask(int port, double boundMs) {
    const auto start = Clock::now();
    RawClient client(port);
    if (!client.Connected()) return -1;
    client.Send("GET /api/complete?prefix=tcp.&limit=5 HTTP/1.1\r\nHost: 127.0.0.1:" +
                std::to_string(port) + "\r\nConnection: close\r\n\r\n");
    const auto answer =
        client.Next(std::chrono::milliseconds(static_cast<long>(boundMs * 2 + 1000)));
    if (!answer || answer->status != 200) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The others' connections and the other client's requests for one round; the longest wait.
double Round(const Options& options, bool slow, int& failures, int& asked) {
    std::vector<std::unique_ptr<RawClient>> others;
    for (int i = 0; i < options.connections; ++i)
        others.push_back(std::make_unique<RawClient>(options.port));
    const std::string head = "GET /api/complete?prefix=tcp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const Clock::time_point end =
        Clock::now() + std::chrono::milliseconds(static_cast<long>(options.seconds * 1000));
    std::thread trickle;
    if (slow) {
        trickle = std::thread([&] {
            for (std::size_t at = 0; Clock::now() < end; ++at) {
                for (auto& other : others) other->Send(head.substr(at % head.size(), 1));
                std::this_thread::sleep_until(
                    std::min<Clock::time_point>(Clock::now() + std::chrono::seconds(2), end));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all connected
    double longest = 0;
    while (Clock::now() < end) {
        const double wait = Ask(options.port, options.boundMs);
        ++asked;
        if (wait < 0 || wait > options.boundMs) ++failures;
        longest = std::max(longest, wait < 0 ? options.boundMs * 2 : wait);
        std::this_thread::sleep_for(std::chrono::milliseconds(slow ? 500 : 1000));
    }
    if (trickle.joinable()) trickle.join();
    return longest;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--port")
            options.port = std::atoi(value);
        else if (name == "--connections")
            options.connections = std::atoi(value);
        else if (name == "--seconds")
            options.seconds = std::atof(value);
        else if (name == "--bound-ms")
            options.boundMs = std::atof(value);
        else {
            std::fprintf(stderr, "serve_starve: unknown option %s\n", name.c_str());
            return 2;
        }
    }
    if (options.port <= 0) {
        std::fprintf(stderr, "serve_starve: --port P is needed\n");
        return 2;
    }
    int failures = 0;
    int asked = 0;
    const double idle = Round(options, false, failures, asked);
    std::printf("%d idle connections: the other client waited at most %.1f ms\n",
                options.connections, idle);
    const double slow = Round(options, true, failures, asked);
    std::printf(
        "%d connections sending a byte every 2 s: the other client waited at most %.1f ms\n",
        options.connections, slow);
    std::printf("%d of %d requests of the other client not answered within %.0f ms\n", failures,
                asked, options.boundMs);
    return failures == 0 ? 0 : 1;
}
