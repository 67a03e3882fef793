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

#include <cstddef>
#include <string>

#include "ServeHandler.h"

namespace tokencat::serve {

struct ServeOptions {
    std::string listen = "127.0.0.1:0";  // ADDRESS:PORT, [IPV6]:PORT; port 0: a free one
    std::size_t threads = 0;             // the HTTP layer's poll loops; 0: one a core
    std::size_t maxConnections = 512;    // one more is answered 503
    // Types, aliases and full value tables for the analysis and the token details (none: the
    // catalogue's formats alone).
    Halvik::Dorrant::IP::FilterAnalyzer::FieldFactsReader facts;
};

int RunServe(const Halvik::Dorrant::IP::TokenFinder& finder, ValueTableReader values,
             const ServeOptions& options);

}  // namespace tokencat::serve
