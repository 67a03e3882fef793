#include "Serve.h"

#include <pthread.h>

#include <csignal>
#include <iostream>
#include <new>
#include <system_error>
#include <thread>

#include "HttpServer.h"

namespace tokencat::serve {

namespace {

// "ADDRESS:PORT" or "[IPV6]:PORT" into its address and port; false when malformed.
bool SplitListen(const std::string& listen, std::string& address, int& port) {
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == listen.size()) return false;
    address = listen.substr(0, colon);
    if (address.front() == '[') {
        if (address.size() < 3 || address.back() != ']') return false;
        address = address.substr(1, address.size() - 2);
    }
    const std::string digits = listen.substr(colon + 1);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(digits);
    return port <= 65535;
}

}  // namespace

int RunServe(const Halvik::Dorrant::IP::TokenFinder& finder, ValueTableReader values,
             const ServeOptions& options) {
    std::string address;
    int port = 0;
    if (!SplitListen(options.listen, address, port)) {
        std::cerr << "tokencat: --listen takes ADDRESS:PORT, not '" << options.listen << "'\n";
        return 1;
    }
    const ServeHandler handler(finder, std::move(values), options.facts);

    // SIGINT and SIGTERM go to one thread that stops the server; every other thread, the
    // workers included (they inherit the mask), leaves them blocked.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

    const bool v6 = address.find(':') != std::string::npos;
    HttpServerOptions http;
    http.threads = options.threads;
    http.maxConnections = options.maxConnections;
    http.maxPerPeer = options.maxPerPeer;
    http.headTimeout = options.headTimeout;
    http.idleTimeout = options.idleTimeout;
    http.writeTimeout = options.writeTimeout;
    http.lingerTimeout = options.lingerTimeout;
    http.lingerBytes = options.lingerBytes;
    http.allowedHosts = {v6 ? "[" + address + "]" : address};
    http.headers = ServeHandler::SecurityHeaders();
    std::unique_ptr<HttpServer> server;
    try {
        server = std::make_unique<HttpServer>(
            address, port,
            [&handler](std::string_view method, std::string_view target) {
                return handler.Handle(method, target);
            },
            std::move(http));
    } catch (const std::system_error& error) {
        std::cerr << "tokencat: cannot listen on '" << options.listen
                  << "': " << error.code().message() << "\n";
        return 1;
    }
    std::cout << "listening on http://" << (v6 ? "[" : "") << address << (v6 ? "]" : "") << ':'
              << server->Port() << "/" << std::endl;
    // The finder's index is built once listening, on a thread of its own: a client that asks
    // before it is done waits for that one build (or, short of memory, has its query build it).
    // The host's warm-up follows on the same thread.
    std::thread indexer([&finder, &options] {
        try {
            finder.BuildIndex();
            if (options.warm) options.warm();
        } catch (const std::bad_alloc&) {
        }
    });

    std::thread stopper([&server, stopping] {
        int signal = 0;
        sigwait(&stopping, &signal);
        server->Stop();
    });
    int status = 0;
    try {
        server->Run();
    } catch (const std::system_error& error) {
        std::cerr << "tokencat: " << error.what() << "\n";
        status = 1;
    }
    // Stopped otherwise than by a signal: wake the stopper with one of its own.
    if (status != 0) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    indexer.join();
    std::cerr << "tokencat: stopped\n";
    return status;
}

}  // namespace tokencat::serve
