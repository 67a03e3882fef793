// Serve: `tokencat serve`, the HTTP server (HttpServer) over a ServeHandler.
//
// RunServe binds the address of the options (127.0.0.1 and a free port by default), prints one
// line "listening on http://ADDRESS:PORT/" on stdout, and answers requests until SIGINT or
// SIGTERM, then returns 0. It returns 1, with a message on stderr, when the options are malformed
// or the address cannot be bound. Built without nlohmann-json, it says so and returns 1.
//
// Host: besides the loopback names and the address a client connected to, the address of
// --listen as written (a name such as "localhost" included) is taken, with the port.
//
// The finder is copied (sharing its index); values is called from the loops' threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "ServeHandler.h"

namespace tokencat::serve {

// The HTTP layer's limits (HttpServer.h says what each bounds); `tokencat serve` takes each as an
// option (ServeCommand.cpp).
struct ServeOptions {
    std::string listen = "127.0.0.1:0";  // ADDRESS:PORT, [IPV6]:PORT; port 0: a free one
    std::size_t threads = 0;             // the HTTP layer's poll loops; 0: one a CPU, 4 to 16
    std::size_t maxConnections = 512;    // one more is answered 503
    std::size_t maxPerPeer = 0;          // from one address; 0: none on loopback, else 1/8 of all
    std::chrono::milliseconds headTimeout{5000};
    std::chrono::milliseconds idleTimeout{5000};
    std::chrono::milliseconds writeTimeout{10000};
    std::chrono::milliseconds lingerTimeout{1000};
    std::size_t lingerBytes = 64 * 1024;
    // Types, aliases and full value tables for the analysis and the token details (none: the
    // catalogue's formats alone).
    Halvik::Dorrant::IP::FilterAnalyzer::FieldFactsReader facts;
    // Run once listening, after the finder's index, on the same thread of its own: what a host
    // reads ahead so that its memory settles early (none: nothing).
    std::function<void()> warm;
};

int RunServe(const Halvik::Dorrant::IP::TokenFinder& finder, ValueTableReader values,
             const ServeOptions& options);

}  // namespace tokencat::serve
