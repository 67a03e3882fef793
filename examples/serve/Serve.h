// Serve: `tokencat serve`, the HTTP server over a ServeHandler.
//
// RunServe binds the address of the options (127.0.0.1 and a free port by default), prints one
// line "listening on http://ADDRESS:PORT/" on stdout, and answers requests from a pool of
// threads until SIGINT or SIGTERM, then returns 0. It returns 1, with a message on stderr, when
// the options are malformed or the address cannot be bound. Built without cpp-httplib or
// nlohmann-json, it says so and returns 1.
//
// The finder is copied (sharing its index); values is called from the pool's threads at once.
#pragma once

#include <cstddef>
#include <string>

#include "ServeHandler.h"

namespace tokencat::serve {

struct ServeOptions {
    std::string listen = "127.0.0.1:0";  // ADDRESS:PORT, [IPV6]:PORT; port 0: a free one
    std::size_t threads = 32;            // the pool: each open connection holds one
};

int RunServe(const Halvik::Dorrant::IP::TokenFinder& finder, ValueTableReader values,
             const ServeOptions& options);

}  // namespace tokencat::serve
