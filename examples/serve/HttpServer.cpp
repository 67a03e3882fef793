#include "HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "HttpHead.h"

namespace tokencat::serve {

namespace {

using Clock = std::chrono::steady_clock;

// Takes the code from errno, so it must be called before anything else can change errno; callers
// with a saved code put it back first.
[[noreturn]] void Fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void NonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) Fail("fcntl");
}

std::string_view Reason(int status) noexcept {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 414:
            return "URI Too Long";
        case 421:
            return "Misdirected Request";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        // A handler may answer with a status that is not listed; the number is still sent, with
        // this phrase after it.
        default:
            return "Unknown";
    }
}

// Changes ASCII letters only, whatever the locale, and leaves other bytes alone. Host values and
// the allowed names both go through it before they are compared.
std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

// A numeric address as Host names it: "127.0.0.1", "[::1]".
std::string HostName(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (!inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text)) return {};
        // The brackets keep the address's own colons apart from the one WithPort adds:
        // "[::1]:8080".
        std::string name = "[";
        name += text;
        name += ']';
        return name;
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    if (!inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text)) return {};
    return text;
}

// One answer as its bytes on the wire; an answer to HEAD has no body (its length is still given).
std::string Serialize(const Response& response,
                      const std::vector<std::pair<std::string, std::string>>& headers, bool close,
                      bool head = false) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " ";
    out += Reason(response.status);
    out += "\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    if (!response.contentType.empty()) out += "Content-Type: " + response.contentType + "\r\n";
    // A 204 answer has neither a length nor a body, even if the handler filled one in.
    if (response.status != 204)
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (close) out += "Connection: close\r\n";
    out += "\r\n";
    if (response.status != 204 && !head) out += response.body;
    return out;
}

Response ErrorResponse(int status, std::string_view message) {
    // The messages are this file's own, plain ASCII without quotes or backslashes.
    Response response;
    response.status = status;
    response.contentType = "application/json; charset=utf-8";
    response.body = "{\"error\":\"" + std::string(message) + "\"}";
    return response;
}

// A buffer that grew past this for a large answer is given back once written.
constexpr std::size_t kKeptCapacity = 256 * 1024;
// Connections refused at the cap whose 503 is still being delivered, at most (one more is sent
// its 503 at once and closed).
constexpr std::size_t kMaxRefusing = 16;
// Descriptors kept free of connections: the listening socket, the standard streams and what the
// host opens besides (a loop's pipe is counted apart).
constexpr std::size_t kSpareDescriptors = 32;

struct Connection {
    int fd = -1;
    std::string local;  // the local address as Host names it
    std::string peer;   // the client's address, when connections are counted by peer
    std::string in;
    HttpHead::Reader reader;  // of in
    std::string out;
    std::size_t written = 0;  // of out
    // Each queued answer's end in out and when it was queued: the oldest unwritten one times
    // the write.
    std::vector<std::pair<std::size_t, Clock::time_point>> queued;
    bool closing = false;    // close once out is written
    bool peerDone = false;   // the client sends no more
    bool lingering = false;  // out written, write side shut: discarding input until the end
    bool dropped = false;    // the socket failed or the client is gone: close it
    bool reset = false;      // close with a reset (SO_LINGER 0): the kernel drops what it holds
    bool refused = false;    // answered 503 at the cap: not one of the open connections
    bool blocked = false;    // requests wait for the answers queued to be written
    Clock::time_point headStart{};  // the first byte of the head being read
    Clock::time_point idleSince{};  // accepted, or its last answer written
    Clock::time_point lingerStart{};
    std::size_t lingered = 0;  // bytes read and dropped while lingering
};

// Bytes that are at most the one empty line a client may send after an answer.
bool FreeBytes(std::string_view in) noexcept {
    return in.empty() || in == "\r" || in == "\n" || in == "\r\n";
}

bool IsLoopback(const sockaddr_storage& address) noexcept {
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr)) return true;
        if (!IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) return false;
        return v6.sin6_addr.s6_addr[12] == 127;
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
}

// A client's address as a key (without its port).
std::string PeerKey(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        return std::string(reinterpret_cast<const char*>(&v6.sin6_addr), sizeof v6.sin6_addr);
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    return std::string(reinterpret_cast<const char*>(&v4.sin_addr), sizeof v4.sin_addr);
}

// The CPUs this process may run on (its affinity), or the machine's where that is unknown.
std::size_t UsableCpus() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

struct HttpServer::State {
    // One poll loop: its own connections, those handed to it by the first loop, which accepts
    // for all, and a pipe that wakes it for them or to stop.
    struct Loop {
        int wakeRead = -1;
        int wakeWrite = -1;
        std::unordered_map<std::uint64_t, Connection> connections;
        std::uint64_t nextId = 1;
        Clock::time_point acceptPausedUntil{};
        Clock::time_point lastTrim{};
        bool trim = false;                 // a large buffer was given back: trim the heap
        bool pending = false;              // a connection has requests left for the next turn
        std::atomic<std::size_t> load{0};  // its connections, those handed to it included
        std::mutex mutex;
        std::vector<std::pair<int, std::string>> incoming;  // fd and peer key, under mutex
    };

    Handler handler;
    HttpServerOptions options;
    int listenFd = -1;
    int port = 0;
    std::vector<std::string> hosts;  // allowed Host values, lower-case, without the port
    mutable std::atomic<bool> stopping{false};
    std::atomic<std::size_t> open{0};
    std::size_t refusing = 0;  // 503s being delivered (the first loop's)
    std::vector<std::unique_ptr<Loop>> loops;
    std::mutex peersMutex;
    std::unordered_map<std::string, std::size_t> peers;  // open connections by client address

    ~State() {
        for (auto& loop : loops) {
            for (auto& [id, connection] : loop->connections) close(connection.fd);
            for (const auto& [fd, peer] : loop->incoming) close(fd);
            for (const int fd : {loop->wakeRead, loop->wakeWrite})
                if (fd >= 0) close(fd);
        }
        if (listenFd >= 0) close(listenFd);
    }

    // Async-signal-safe: an atomic store and a write to each loop's pipe.
    void Stop() const noexcept {
        stopping.store(true);
        for (const auto& loop : loops) Wake(*loop);
    }

    static void Wake(const Loop& loop) noexcept {
        const char byte = 1;
        // The result can be ignored: the pipe does not block, and a write that fails because it is
        // full means unread bytes are already there to wake the loop.
        [[maybe_unused]] const ssize_t n = write(loop.wakeWrite, &byte, 1);
    }

    std::string WithPort(const std::string& name) const {
        return name + ":" + std::to_string(port);
    }

    bool HostAllowed(const std::string& host, const Connection& connection) const {
        const std::string lowered = Lowered(host);
        const auto named = [&](const std::string& name) {
            // On port 8080 "localhost:8080" matches and "localhost" alone does not; on port 80,
            // the HTTP default that clients leave out, both do.
            return lowered == WithPort(name) || (port == 80 && lowered == name);
        };
        return (!connection.local.empty() && named(connection.local)) ||
               std::any_of(hosts.begin(), hosts.end(), named);
    }

    static void Queue(Connection& connection, std::string bytes, Clock::time_point now) {
        connection.out += bytes;
        connection.queued.emplace_back(connection.out.size(), now);
    }

    // Answers connection itself and closes it after the answer.
    void Refuse(Connection& connection, int status, std::string_view message,
                Clock::time_point now) const {
        Queue(connection, Serialize(ErrorResponse(status, message), options.headers, true), now);
        connection.closing = true;
        connection.in.clear();
        connection.headStart = {};
    }

    // Answers the requests of connection's buffer, a bounded number a turn; true when one that
    // has arrived is left for the next turn.
    bool Advance(Connection& connection, Clock::time_point now) const {
        connection.blocked = false;
        for (int turn = 0; turn < 16; ++turn) {
            if (connection.closing) return false;
            if (connection.out.size() > kMaxBuffered) {
                connection.blocked = true;
                return false;
            }
            HttpHead head = connection.reader.Read(connection.in);
            if (head.outcome == HttpHead::Outcome::Incomplete) {
                if (FreeBytes(connection.in))
                    connection.headStart = {};
                else if (connection.headStart == Clock::time_point{})
                    connection.headStart = now;
                if (connection.peerDone) connection.closing = true;
                return false;
            }
            connection.reader.Reset();
            if (head.outcome == HttpHead::Outcome::Malformed) {
                Refuse(connection, head.status, head.message, now);
                return false;
            }
            connection.in.erase(0, head.size);
            connection.headStart = {};
            if (head.hosts > 1) {
                Refuse(connection, 400, "a request names one Host", now);
                return false;
            }
            if (head.minor >= 1 && head.hosts == 0) {
                Refuse(connection, 400, "an HTTP/1.1 request names its Host", now);
                return false;
            }
            const std::optional<std::string>& named = head.authority ? head.authority : head.host;
            if (named && !HostAllowed(*named, connection)) {
                Refuse(connection, 421, "this server does not answer for that Host", now);
                return false;
            }
            const bool close = head.close || head.body;
            const bool toHead = head.method == "HEAD";
            Queue(connection,
                  Serialize(handler(toHead ? "GET" : head.method, head.target), options.headers,
                            close, toHead),
                  now);
            if (close) {
                connection.closing = true;
                connection.in.clear();
                return false;
            }
        }
        return true;
    }

    // A connection refused at the cap: its 503 delivered and what it sent drained (a close with
    // unread input would reset it), or, with too many such already, the 503 sent and closed.
    void RefuseAtCap(Loop& loop, int fd, Clock::time_point now) {
        const std::string bytes =
            Serialize(ErrorResponse(503, "too many connections; try again"), options.headers, true);
        if (refusing >= kMaxRefusing) {
            [[maybe_unused]] const ssize_t n =
                send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            close(fd);
            return;
        }
        ++refusing;
        Connection connection;
        connection.fd = fd;
        connection.refused = true;
        connection.closing = true;
        connection.idleSince = now;
        Queue(connection, bytes, now);
        loop.connections.emplace(loop.nextId++, std::move(connection));
    }

    // Counts a connection from peer; false when that peer is at its cap.
    bool TakePeer(const std::string& peer) {
        if (peer.empty()) return true;
        const std::lock_guard lock(peersMutex);
        std::size_t& count = peers[peer];
        if (count >= options.maxPerPeer) return false;
        ++count;
        return true;
    }

    void GivePeer(const std::string& peer) {
        if (peer.empty()) return;
        const std::lock_guard lock(peersMutex);
        const auto it = peers.find(peer);
        if (it != peers.end() && --it->second == 0) peers.erase(it);
    }

    // Accepts for every loop (the first loop does), and hands each connection to the loop with
    // the fewest, so that clients that connect at once are answered on as many threads.
    void Accept(Loop& loop, Clock::time_point now) {
        // A bounded number each turn, so that a flood of connections cannot starve the others.
        for (int i = 0; i < 16; ++i) {
            sockaddr_storage address{};
            socklen_t size = sizeof address;
            const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &size,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors: the listening socket stays readable, so leave it a while.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    loop.acceptPausedUntil = now + std::chrono::milliseconds(100);
                return;
            }
            std::string peer = options.maxPerPeer > 0 ? PeerKey(address) : std::string();
            if (open.fetch_add(1) >= options.maxConnections) {
                open.fetch_sub(1);
                RefuseAtCap(loop, fd, now);
                continue;
            }
            if (!TakePeer(peer)) {
                open.fetch_sub(1);
                RefuseAtCap(loop, fd, now);
                continue;
            }
            Loop* least = loops.front().get();
            for (const auto& other : loops)
                if (other->load.load() < least->load.load()) least = other.get();
            least->load.fetch_add(1);
            if (least == &loop) {
                Adopt(loop, fd, std::move(peer), now);
                continue;
            }
            {
                const std::lock_guard lock(least->mutex);
                least->incoming.emplace_back(fd, std::move(peer));
            }
            Wake(*least);
        }
    }

    void Adopt(Loop& loop, int fd, std::string peer, Clock::time_point now) const {
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (options.sendBuffer > 0) {
            const int bytes = static_cast<int>(std::min<std::size_t>(options.sendBuffer, 1 << 30));
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        }
        Connection connection;
        connection.fd = fd;
        connection.peer = std::move(peer);
        sockaddr_storage local{};
        socklen_t localSize = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0)
            connection.local = HostName(local);
        connection.idleSince = now;
        loop.connections.emplace(loop.nextId++, std::move(connection));
    }

    // Reads what has arrived, a bounded amount a turn; false when the connection is to be
    // dropped.
    bool Read(Connection& connection) const {
        char chunk[16 * 1024];
        for (int reads = 0; reads < 4; ++reads) {
            if (!connection.lingering && connection.in.size() >= kMaxBuffered) return true;
            const ssize_t n = recv(connection.fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                if (connection.lingering) {
                    connection.lingered += static_cast<std::size_t>(n);
                    if (connection.lingered > options.lingerBytes) return false;
                } else if (!connection.closing) {
                    connection.in.append(chunk, static_cast<std::size_t>(n));
                }
                continue;
            }
            if (n == 0) {
                connection.peerDone = true;
                return !connection.lingering;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        return true;
    }

    // Writes what it can; false when the connection is to be dropped.
    static bool Write(Loop& loop, Connection& connection, Clock::time_point now) {
        while (connection.written < connection.out.size()) {
            const ssize_t n = send(connection.fd, connection.out.data() + connection.written,
                                   connection.out.size() - connection.written, MSG_NOSIGNAL);
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            connection.written += static_cast<std::size_t>(n);
        }
        if (connection.out.capacity() > kKeptCapacity) {
            std::string().swap(connection.out);
            loop.trim = true;
        } else {
            connection.out.clear();
        }
        connection.written = 0;
        connection.queued.clear();
        connection.idleSince = now;
        return true;
    }

    static bool WantsRead(const Connection& connection) {
        if (connection.lingering) return true;
        // A full in is no longer polled for input, which leaves further bytes with the kernel and
        // slows the sender down.
        return !connection.peerDone && !connection.closing && connection.in.size() < kMaxBuffered;
    }

    // When the connection times out.
    Clock::time_point Deadline(const Connection& connection) const {
        if (connection.lingering) return connection.lingerStart + options.lingerTimeout;
        if (!connection.out.empty()) {
            // The oldest answer not yet written whole.
            for (const auto& [end, queuedAt] : connection.queued)
                if (end > connection.written) return queuedAt + options.writeTimeout;
        }
        if (connection.headStart != Clock::time_point{})
            return connection.headStart + options.headTimeout;
        return connection.idleSince + options.idleTimeout;
    }

    // Times the connection out if its deadline has passed; false when it is to be dropped.
    bool Expire(Connection& connection, Clock::time_point now) const {
        if (now < Deadline(connection)) return true;
        if (connection.lingering) return false;
        if (!connection.out.empty()) {
            connection.reset = true;  // a client that does not read: free what the kernel holds
            return false;
        }
        if (connection.headStart == Clock::time_point{}) return false;  // idle
        Refuse(connection, 408, "the request head did not arrive in time", now);
        return true;
    }

    // After the last answer of a closing connection: shut the write side and read what the
    // client still sends, so that closing does not reset the connection under the answer.
    static bool Finish(Connection& connection, Clock::time_point now) {
        if (!connection.closing || !connection.out.empty() || connection.lingering) return true;
        if (connection.peerDone) return false;
        shutdown(connection.fd, SHUT_WR);
        connection.lingering = true;
        connection.lingerStart = now;
        return true;
    }

    void Close(Loop& loop, Connection& connection) {
        if (connection.reset) {
            const linger abort{1, 0};
            setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        close(connection.fd);
        if (connection.refused) {
            --refusing;
            return;
        }
        GivePeer(connection.peer);
        open.fetch_sub(1);
        loop.load.fetch_sub(1);
    }

    void Run(Loop& loop) {
        std::vector<pollfd> polled;
        std::vector<std::uint64_t> ids;
        while (!stopping.load()) {
            const Clock::time_point now = Clock::now();
            polled.clear();
            ids.clear();
            polled.push_back({loop.wakeRead, POLLIN, 0});
            const bool accepting = &loop == loops.front().get() && now >= loop.acceptPausedUntil;
            polled.push_back({accepting ? listenFd : -1, POLLIN, 0});
            // A loop that does not accept (every loop but the first, or the first while accepting
            // is paused) waits for its connections' deadlines, or for the pause's end.
            Clock::time_point soonest = now + std::chrono::seconds(60);
            if (!accepting && loop.acceptPausedUntil > now) soonest = loop.acceptPausedUntil;
            for (const auto& [id, connection] : loop.connections) {
                short events = 0;
                if (WantsRead(connection)) events |= POLLIN;
                if (!connection.out.empty()) events |= POLLOUT;
                polled.push_back({connection.fd, events, 0});
                ids.push_back(id);
                soonest = std::min(soonest, Deadline(connection));
            }
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count();
            const int timeout =
                loop.pending ? 0 : static_cast<int>(std::clamp<long long>(wait, 0, 60000));
            if (poll(polled.data(), polled.size(), timeout) < 0) {
                if (errno == EINTR) continue;
                Fail("poll");
            }
            const Clock::time_point after = Clock::now();
            if (polled[0].revents) {
                char bytes[64];
                while (read(loop.wakeRead, bytes, sizeof bytes) > 0) {
                }
                std::vector<std::pair<int, std::string>> handed;
                {
                    const std::lock_guard lock(loop.mutex);
                    handed.swap(loop.incoming);
                }
                for (auto& [fd, peer] : handed) Adopt(loop, fd, std::move(peer), after);
            }
            if (polled[1].revents & POLLIN) Accept(loop, after);
            for (std::size_t i = 0; i < ids.size(); ++i) {
                Connection& connection = loop.connections.find(ids[i])->second;
                const short revents = polled[i + 2].revents;
                bool keep = !(revents & POLLERR);
                if (keep && (revents & (POLLIN | POLLHUP))) keep = Read(connection);
                connection.dropped = !keep;
            }
            loop.pending = false;
            for (auto it = loop.connections.begin(); it != loop.connections.end();) {
                Connection& connection = it->second;
                bool keep = !connection.dropped;
                if (keep && Advance(connection, after)) loop.pending = true;
                if (keep && !connection.out.empty()) keep = Write(loop, connection, after);
                if (keep) keep = Expire(connection, after);
                if (keep && !connection.out.empty()) keep = Write(loop, connection, after);
                // Requests held back by a large answer go on as soon as it is written.
                if (keep && connection.blocked && connection.out.size() <= kMaxBuffered)
                    loop.pending = true;
                if (keep) keep = Finish(connection, after);
                if (keep && connection.lingering && connection.peerDone) keep = false;
                if (keep) {
                    ++it;
                } else {
                    Close(loop, connection);
                    it = loop.connections.erase(it);
                }
            }
            GiveMemoryBack(loop, after);
        }
    }

    // After a large answer: the heap's free memory back to the system, at most once a second.
    static void GiveMemoryBack(Loop& loop, Clock::time_point now) {
        if (!loop.trim || now - loop.lastTrim < std::chrono::seconds(1)) return;
        loop.trim = false;
        loop.lastTrim = now;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
};

HttpServer::HttpServer(const std::string& address, int port, Handler handler,
                       HttpServerOptions options)
    : mState(std::make_unique<State>()) {
    State& state = *mState;
    state.handler = std::move(handler);
    state.options = std::move(options);
    if (state.options.threads == 0)
        state.options.threads = std::clamp<std::size_t>(UsableCpus(), 4, 16);
    // Never more connections than descriptors: past the limit, accept would fail and nobody
    // would be told why (the 503s in flight and the loops' pipes need theirs too).
    rlimit descriptors{};
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY) {
        const std::size_t spare = kSpareDescriptors + kMaxRefusing + 2 * state.options.threads;
        const auto limit = static_cast<std::size_t>(descriptors.rlim_cur);
        state.options.maxConnections =
            std::min(state.options.maxConnections, limit > spare + 1 ? limit - spare : 1);
    }
    state.options.maxConnections = std::max<std::size_t>(state.options.maxConnections, 1);

    // Numeric addresses only (and "localhost"): nothing is asked of a name server.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const std::string numeric = Lowered(address) == "localhost" ? "127.0.0.1" : address;
    if (getaddrinfo(numeric.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        errno = EADDRNOTAVAIL;
        Fail("cannot resolve '" + address + "'");
    }
    int error = EADDRNOTAVAIL;
    for (addrinfo* at = found; at && state.listenFd < 0; at = at->ai_next) {
        const int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) continue;
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (at->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        if (bind(fd, at->ai_addr, at->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0) {
            state.listenFd = fd;
        } else {
            error = errno;
            close(fd);
        }
    }
    freeaddrinfo(found);
    if (state.listenFd < 0) {
        errno = error;
        Fail("cannot listen on '" + address + "'");
    }
    NonBlocking(state.listenFd);
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (getsockname(state.listenFd, reinterpret_cast<sockaddr*>(&bound), &size) < 0)
        Fail("getsockname");
    state.port =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                          : reinterpret_cast<const sockaddr_in&>(bound).sin_port);

    for (std::size_t i = 0; i < state.options.threads; ++i) {
        auto loop = std::make_unique<State::Loop>();
        int wake[2];
        if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) < 0) Fail("pipe");
        loop->wakeRead = wake[0];
        loop->wakeWrite = wake[1];
        state.loops.push_back(std::move(loop));
    }

    // Beyond loopback, one client address may not take every connection.
    if (state.options.maxPerPeer == 0 && !IsLoopback(bound))
        state.options.maxPerPeer = std::max<std::size_t>(state.options.maxConnections / 8, 1);

    state.hosts = {"localhost", "127.0.0.1", "[::1]"};
    for (const auto& host : state.options.allowedHosts) state.hosts.push_back(Lowered(host));
}

HttpServer::~HttpServer() = default;

int HttpServer::Port() const noexcept {
    return mState->port;
}

std::size_t HttpServer::MaxConnections() const noexcept {
    return mState->options.maxConnections;
}

std::size_t HttpServer::Threads() const noexcept {
    return mState->loops.size();
}

void HttpServer::Stop() noexcept {
    mState->Stop();
}

void HttpServer::Run() {
    State& state = *mState;
    std::vector<std::thread> others;
    std::exception_ptr failure;
    std::mutex failing;
    for (std::size_t i = 1; i < state.loops.size(); ++i) {
        others.emplace_back([&state, &failure, &failing, i] {
            try {
                state.Run(*state.loops[i]);
            } catch (...) {
                const std::lock_guard lock(failing);
                failure = std::current_exception();
                state.Stop();
            }
        });
    }
    try {
        state.Run(*state.loops[0]);
    } catch (...) {
        const std::lock_guard lock(failing);
        failure = std::current_exception();
    }
    Stop();
    for (auto& other : others) other.join();
    for (auto& loop : state.loops) {
        for (auto& [id, connection] : loop->connections) state.Close(*loop, connection);
        for (const auto& [fd, peer] : loop->incoming) {
            close(fd);
            state.GivePeer(peer);
        }
        state.open.fetch_sub(loop->incoming.size());
        loop->connections.clear();
        loop->incoming.clear();
        loop->load.store(0);
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tokencat::serve
