// RawClient: a test's HTTP client on loopback that sends exactly the bytes it is given and reads
// answers as they come, so that tests can pipeline, trickle, send nothing, or send what no real
// client would. Every read waits at most a few seconds; a test never hangs on it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace servetest {

struct Answer {
    int status = 0;
    std::string head;  // status line and fields
    std::string body;
};

class RawClient {
  public:
    // receiveBuffer: the socket's SO_RCVBUF (0: the kernel's), small for a client that reads
    // nothing, so that little of an answer hides in its kernel.
    explicit RawClient(int port, int receiveBuffer = 0) {
        mFd = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(mFd);
            mFd = -1;
        }
    }
    ~RawClient() {
        if (mFd >= 0) close(mFd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return mFd >= 0; }

    bool Send(std::string_view bytes) {
        return mFd >= 0 && send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(bytes.size());
    }

    // The next answer, or nothing when the connection ends or none comes within wait; an answer
    // to HEAD (toHead) has no body.
    std::optional<Answer> Next(std::chrono::milliseconds wait = std::chrono::seconds(5),
                               bool toHead = false) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (true) {
            if (auto answer = Take(toHead)) return answer;
            if (!Fill(deadline)) return std::nullopt;
        }
    }

    // True when the server closes the connection within wait (what it sends before is dropped).
    bool Closed(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (Fill(deadline)) {
        }
        return mEnded;
    }

    // True when the connection ended with a reset (not an orderly end) as far as read.
    bool WasReset() const { return mReset; }

    // True when the server resets the connection within wait, read from or not: for a client
    // that reads nothing (its receive buffer full), the sign that the server gave it up.
    bool ResetWithin(std::chrono::milliseconds wait) const {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (mFd >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd polled{mFd, 0, 0};  // errors and hang-ups are reported without asking
            if (poll(&polled, 1, static_cast<int>(left.count())) > 0)
                return (polled.revents & POLLERR) != 0;
        }
        return false;
    }

    // True when the connection is over in this kernel (the server reset it), however much of
    // what it sent was read: for a client that read nothing.
    bool Gone() const {
        tcp_info info{};
        socklen_t size = sizeof info;
        return mFd < 0 || (getsockopt(mFd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
                           info.tcpi_state == TCP_CLOSE);
    }

    // Sends bytes a piece at a time, one every interval, until a send fails (the server has
    // closed) or for at most wait; true when a send failed.
    bool SendUntilRefused(std::string_view piece, std::chrono::milliseconds interval,
                          std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!Send(piece)) return true;
            poll(nullptr, 0, static_cast<int>(interval.count()));
        }
        return false;
    }

    // Sends as fast as the kernel takes, without blocking, until a send fails or for at most
    // wait; true when a send failed.
    bool FloodUntilRefused(std::chrono::milliseconds wait) {
        const std::string chunk(16 * 1024, 'x');
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = send(mFd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return true;
            if (n < 0) {
                pollfd polled{mFd, POLLOUT, 0};
                poll(&polled, 1, 50);
            }
        }
        return false;
    }

    // Reads and drops at most bytes, waiting up to wait for them; false once the connection has
    // ended (WasReset tells how).
    bool ReadSome(std::size_t bytes, std::chrono::milliseconds wait) {
        if (mFd < 0 || mEnded) return false;
        pollfd polled{mFd, POLLIN, 0};
        if (poll(&polled, 1, static_cast<int>(wait.count())) <= 0) return true;
        std::string chunk(bytes, '\0');
        const ssize_t n = recv(mFd, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            mReset = n < 0 && errno == ECONNRESET;
            mEnded = true;
        }
        return !mEnded;
    }

  private:
    bool Fill(std::chrono::steady_clock::time_point deadline) {
        if (mFd < 0 || mEnded) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd polled{mFd, POLLIN, 0};
        if (poll(&polled, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[64 * 1024];
        const ssize_t n = recv(mFd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            mReset = n < 0 && errno == ECONNRESET;
            mEnded = true;
            return false;
        }
        mIn.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    std::optional<Answer> Take(bool toHead) {
        const std::size_t end = mIn.find("\r\n\r\n");
        if (end == std::string::npos) return std::nullopt;
        Answer answer;
        answer.head = mIn.substr(0, end + 2);
        answer.status = std::atoi(answer.head.c_str() + 9);
        std::size_t length = 0;
        const std::size_t field = answer.head.find("Content-Length: ");
        if (field != std::string::npos && !toHead)
            length = static_cast<std::size_t>(std::atol(answer.head.c_str() + field + 16));
        if (mIn.size() < end + 4 + length) return std::nullopt;
        answer.body = mIn.substr(end + 4, length);
        mIn.erase(0, end + 4 + length);
        return answer;
    }

    int mFd = -1;
    std::string mIn;
    bool mEnded = false;
    bool mReset = false;
};

}  // namespace servetest
