#include "Serve.h"

#include <httplib.h>
#include <pthread.h>
#include <sys/socket.h>

#include <csignal>
#include <iostream>
#include <thread>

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

void SetHeaders(httplib::Response& to, const Response& from) {
    to.status = from.status;
    for (const auto& [name, value] : from.headers) to.set_header(name, value);
    if (!from.contentType.empty()) to.set_content(from.body, from.contentType.c_str());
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
    // The index is built before the first client waits for it.
    finder.BuildIndex();
    const ServeHandler handler(finder, std::move(values));

    // SIGINT and SIGTERM go to one thread that stops the server; every other thread, the pool's
    // included (they inherit the mask), leaves them blocked.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

    httplib::Server server;
    const std::size_t threads = options.threads == 0 ? 1 : options.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    httplib::Headers security;
    for (const auto& [name, value] : ServeHandler::SecurityHeaders()) security.emplace(name, value);
    server.set_default_headers(std::move(security));
    server.set_keep_alive_max_count(10000);
    server.set_payload_max_length(64 * 1024);
    server.set_tcp_nodelay(true);
    server.set_pre_routing_handler(
        [&handler](const httplib::Request& request, httplib::Response& response) {
            SetHeaders(response, handler.Handle(request.method, request.target));
            return httplib::Server::HandlerResponse::Handled;
        });
    // What the HTTP layer refuses itself (a malformed request line, a target over 8 KiB, an
    // unknown method) is answered with JSON too.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        const std::string body =
            "{\"error\":\"HTTP status " + std::to_string(response.status) + "\"}";
        response.set_content(body, "application/json; charset=utf-8");
    });

    // cpp-httplib listens with a backlog of 5 (compiled into Debian's library): clients that
    // connect at once beyond it wait for TCP's retry, a second. Listening again on the bound
    // socket raises the backlog.
    int bound = -1;
    server.set_socket_options([&bound](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        bound = socket;
    });
    if (port == 0)
        port = server.bind_to_any_port(address);
    else if (!server.bind_to_port(address, port))
        port = -1;
    if (port < 0) {
        std::cerr << "tokencat: cannot listen on '" << options.listen << "'\n";
        return 1;
    }
    if (bound >= 0) listen(bound, SOMAXCONN);
    const bool v6 = address.find(':') != std::string::npos;
    std::cout << "listening on http://" << (v6 ? "[" : "") << address << (v6 ? "]" : "") << ':'
              << port << "/" << std::endl;

    std::thread stopper([&server, stopping] {
        int signal = 0;
        sigwait(&stopping, &signal);
        server.stop();
    });
    const bool served = server.listen_after_bind();
    // Stopped otherwise than by a signal: wake the stopper with one of its own.
    if (stopper.joinable()) {
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    std::cerr << "tokencat: stopped\n";
    return served ? 0 : 1;
}

}  // namespace tokencat::serve
