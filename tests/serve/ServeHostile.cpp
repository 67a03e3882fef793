// serve_hostile: clients of hostile kinds against tokencat serve run with short limits, more of
// them than its connection cap, on loopback; another client asks meanwhile. Prints when the
// other client was first served and how many hostile connections the server still held at the
// end.
//
//   serve_hostile --port P [--each 24] [--seconds 3] [--bound-ms 2500]
//
// The kinds, --each of every one, opened once (never again), interleaved: one that keeps sending
// a byte every 100 ms after an answer that closes; one that sends an empty line every 100 ms; one
// that sends a head a byte every 100 ms; one that asks for the page 20 times pipelined and reads
// nothing (its receive buffer small); one that asks once and reads nothing. Every limit of the
// server ends each of them, so the other client, refused (503) while they fill the cap, must be
// served within --bound-ms of the start and at every later request. Exits 1 otherwise, or when a
// hostile connection is still held at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RawClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using servetest::RawClient;

enum class Kind { Lingering, BlankLines, Trickling, PipelinedNonReader, NonReader };

struct Hostile {
    Kind kind;
    std::unique_ptr<RawClient> client;
    std::size_t at = 0;  // of the trickled head
};

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    int each = 24;
    double seconds = 3;
    double boundMs = 2500;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--port")
            port = std::atoi(argv[i + 1]);
        else if (name == "--each")
            each = std::atoi(argv[i + 1]);
        else if (name == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (name == "--bound-ms")
            boundMs = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "serve_hostile: unknown option %s\n", name.c_str());
            return 2;
        }
    }
    if (port <= 0) {
        std::fprintf(stderr, "serve_hostile: --port P is needed\n");
        return 2;
    }
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string page = "GET /page.js HTTP/1.1\r\n" + host + "\r\n";
    const std::string head = "GET /api/complete?prefix=tcp HTTP/1.1\r\n" + host + "\r\n";

    const auto start = Clock::now();
    std::vector<Hostile> hostile;
    for (int i = 0; i < each; ++i) {
        for (const Kind kind : {Kind::Lingering, Kind::BlankLines, Kind::Trickling,
                                Kind::PipelinedNonReader, Kind::NonReader}) {
            const bool reads = kind != Kind::PipelinedNonReader && kind != Kind::NonReader;
            Hostile h{kind, std::make_unique<RawClient>(port, reads ? 0 : 4096)};
            if (kind == Kind::Lingering) h.client->Send("GET / HTTP/1.0\r\n\r\n");
            if (kind == Kind::PipelinedNonReader) {
                std::string pipelined;
                for (int n = 0; n < 20; ++n) pipelined += page;
                h.client->Send(pipelined);
            }
            if (kind == Kind::NonReader) h.client->Send(page);
            hostile.push_back(std::move(h));
        }
    }

    // The hostile clients' bytes on a thread of their own, every 100 ms until the end.
    const auto end = start + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    std::thread sender([&] {
        while (Clock::now() < end) {
            for (Hostile& h : hostile) {
                if (h.kind == Kind::Lingering) h.client->Send("x");
                if (h.kind == Kind::BlankLines) h.client->Send("\r\n");
                if (h.kind == Kind::Trickling) h.client->Send(head.substr(h.at++ % head.size(), 1));
            }
            std::this_thread::sleep_for(100ms);
        }
    });

    // The other client, every 100 ms: when first served, and refusals after that.
    double firstServed = -1;
    int asked = 0;
    int unservedAfter = 0;
    while (Clock::now() < end) {
        RawClient other(port);
        other.Send(head);
        const auto answer = other.Next(2s);
        const bool served = answer && answer->status == 200;
        const double at = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ++asked;
        if (served && firstServed < 0) firstServed = at;
        if (!served && firstServed >= 0) ++unservedAfter;
        std::this_thread::sleep_for(100ms);
    }
    sender.join();

    // A byte from each: a connection the server has let go answers it with a reset; one still
    // open after that is held.
    for (const Hostile& h : hostile)
        if (!h.client->Gone()) h.client->Send("x");
    std::this_thread::sleep_for(300ms);
    int held = 0;
    for (const Hostile& h : hostile)
        if (!h.client->Gone()) ++held;

    std::printf(
        "%d hostile connections (%d of each of 5 kinds): the other client first served "
        "after %.0f ms, %d of %d later requests not served, %d still held at the end\n",
        5 * each, each, firstServed, unservedAfter, asked, held);
    const bool ok = firstServed >= 0 && firstServed <= boundMs && unservedAfter == 0 && held == 0;
    return ok ? 0 : 1;
}
