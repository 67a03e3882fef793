// HttpServer: a small HTTP/1.1 server over a request handler, made so that slow or idle clients
// cannot keep others waiting.
//
//   HttpServer server("127.0.0.1", 0, handler);   // binds and listens; port 0: a free one
//   std::thread stopper([&] { /* ... */ server.Stop(); });
//   server.Run();                                  // until Stop
//
// Design. A few threads (options.threads), each a poll loop that waits on its own connections at
// once and does all reading and writing without blocking: a connection costs a buffer, not a
// thread, so idle and slow clients hold nothing that another needs. The first loop also accepts,
// and hands each new connection to the loop with the fewest. A loop answers each request whose
// head has arrived by calling the handler at once, on its own thread; so a connection's
// pipelined requests are answered one after another, in order, and a slow answer delays only
// that loop's other connections (and, on the first loop, accepting) for as long as the handler
// takes (milliseconds). At most 16 requests of one connection are answered a turn, and at most
// kMaxBuffered bytes read ahead.
//
// Limits, so that no client holds the server (each timer runs from a fixed start; nothing a
// client sends moves it on):
//  - at most maxConnections open connections (clamped to the process's descriptor limit,
//    RLIMIT_NOFILE, less what the server and its host need besides), and at most maxPerPeer from
//    one client address: one more is answered 503 (JSON), its write side shut, what it sent read
//    and dropped for up to lingerTimeout, then closed, so that the 503 arrives (no reset); at
//    most 16 such at once, beyond which the 503 is sent and the connection closed at once;
//  - a request's head must arrive within headTimeout of its first byte (else 408 and close), so
//    a client that trickles a byte at a time is dropped; one empty line before a request is free
//    (a client may send one after an answer), a second starts that timer;
//  - a connection with nothing asked and nothing to write is closed idleTimeout after it was
//    accepted or its last answer was written: bytes that are not a request do not renew it;
//  - every answer must be taken by the client within writeTimeout of being queued (the whole of
//    it, however the kernel's buffers and acknowledgements cut it): else the connection is
//    dropped, and reset (SO_LINGER 0) so that the kernel frees what it still held for it. A
//    connection's send buffer is capped (sendBuffer), so that the kernel does not take a large
//    answer whole and hide a client that reads nothing;
//  - after an answer that closes the connection, the server shuts its write side and reads what
//    the client still sends for at most lingerTimeout and lingerBytes, counted from the answer's
//    end, then closes.
// Pipelined requests are answered in order, at most 16 a turn and a connection, without waiting
// for the client between them (an answer over kMaxBuffered bytes is written before the next
// request is read). A buffer grown for a large answer is given back once it is written.
//
// What the server answers itself, each with a JSON body {"error": "..."} and the answer headers
// of the options: a malformed head (400, 414, 431, 505, see HttpHead), a request with two Host
// fields, or an HTTP/1.1 (1.x) one without one (400), a Host (or an absolute-form target's
// authority, which then stands for Host) that is not one of the allowed (421, see below), the
// limits above (408, 503). Everything else goes to the handler, whatever the method; HEAD as GET,
// its answer sent without the body (its Content-Length kept). A request with a body
// (Content-Length over 0, a Transfer-Encoding) is answered without reading the body, and the
// connection closed; so is an HTTP/1.0 request, and one with "Connection: close".
//
// Host. A browser names in Host the name it resolved; a page of another site whose name has been
// made to resolve to this address (DNS rebinding) still sends its own name. So Host must be,
// with the bound port (":PORT"; without it only when the port is 80): one of allowedHosts, the
// connection's own local address ("127.0.0.1", "[::1]"), or "localhost", "127.0.0.1", "[::1]".
// Names are compared without regard to letter case.
//
// Ownership and lifetime. The server owns its sockets and threads; the handler is called from
// the loops' threads, as many at once as there are loops, until Run returns. It can be neither
// copied nor moved.
//
// Threading. Run is called once, from one thread (the first loop runs on it; Run starts the
// others and joins them); Stop from any thread (also from a signal handler: it writes a byte to
// each loop's pipe) and makes Run return after closing every connection (a handler call under
// way is finished first, its answer dropped).
//
// Address: numeric (IPv4 or IPv6) or "localhost" (127.0.0.1); no name server is asked.
//
// Failures. The constructor throws std::system_error when the address is not numeric or cannot
// be bound or listened on. Run throws std::system_error when poll fails; a failing client socket
// closes that connection only; a handler must not throw (ServeHandler::Handle does not).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ServeHandler.h"

namespace tokencat::serve {

struct HttpServerOptions {
    // Poll loops, each on a thread; 0: one a CPU the process may run on (its affinity), 4 to 16.
    std::size_t threads = 0;
    std::size_t maxConnections = 512;  // clamped to the descriptor limit (MaxConnections)
    // Connections from one client address; 0: no cap when bound to a loopback address, else
    // maxConnections / 8 (at least 1).
    std::size_t maxPerPeer = 0;
    std::chrono::milliseconds headTimeout{5000};
    std::chrono::milliseconds idleTimeout{5000};
    std::chrono::milliseconds writeTimeout{10000};
    std::chrono::milliseconds lingerTimeout{1000};
    std::size_t lingerBytes = 64 * 1024;
    std::size_t sendBuffer =
        64 * 1024;  // SO_SNDBUF of a connection (the kernel doubles it); 0: its own
    std::vector<std::string> allowedHosts;  // beyond the loopback names, without the port
    std::vector<std::pair<std::string, std::string>> headers;  // on every answer
};

class HttpServer {
  public:
    static constexpr std::size_t kMaxBuffered = 64 * 1024;

    using Handler = std::function<Response(std::string_view method, std::string_view target)>;

    HttpServer(const std::string& address, int port, Handler handler,
               HttpServerOptions options = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The port bound.
    int Port() const noexcept;
    // The connection cap in force (maxConnections, clamped) and the loops run.
    std::size_t MaxConnections() const noexcept;
    std::size_t Threads() const noexcept;

    void Run();
    void Stop() noexcept;

  private:
    struct State;
    std::unique_ptr<State> mState;
};

}  // namespace tokencat::serve
