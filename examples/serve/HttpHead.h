// HttpHead: the head of one HTTP/1.x request (request line and header fields), read from the
// bytes a connection has received so far, apart from any socket.
//
//   const HttpHead head = HttpHead::Parse(buffer);
//   if (head.outcome == HttpHead::Outcome::Complete) buffer.erase(0, head.size);
//
// Lines end in CRLF or a bare LF; empty lines before the request line are skipped (a client may
// send one after a request). The head is Incomplete until its empty line has arrived, Malformed
// (with the status to answer and a message) as soon as what has arrived cannot start a valid
// head: a request line that is not METHOD SP TARGET SP HTTP/1.x (400; another version 505; a
// target over kMaxTarget bytes 414), a field line without a name and colon or folded onto the
// previous line (400), a Content-Length that is not one count (400), a head over kMaxHead bytes or
// kMaxFields fields (431). Field names are matched without regard to letter case; only Host,
// Connection, Content-Length and Transfer-Encoding are read.
//
// Ownership and threading: a value type that owns its texts; Parse reads its argument only during
// the call and may be called from any thread. Failures: none is thrown but std::bad_alloc.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tokencat::serve {

struct HttpHead {
    static constexpr std::size_t kMaxHead = 16 * 1024;
    static constexpr std::size_t kMaxTarget = 8 * 1024;
    static constexpr std::size_t kMaxFields = 64;

    enum class Outcome { Incomplete, Complete, Malformed };

    Outcome outcome = Outcome::Incomplete;
    int status = 0;        // Malformed: the status to answer
    std::string message;   // Malformed: why
    std::size_t size = 0;  // Complete: the bytes of the head, its empty line included

    std::string method;
    std::string target;
    int minor = 1;                    // HTTP/1.minor
    std::optional<std::string> host;  // the Host field's value, as sent
    std::size_t hosts = 0;            // how many Host fields
    bool close = false;  // Connection: close, or HTTP/1.0: the connection ends after the answer
    bool body = false;   // a body follows (Content-Length over 0, or a Transfer-Encoding)

    static HttpHead Parse(std::string_view bytes);
};

}  // namespace tokencat::serve
