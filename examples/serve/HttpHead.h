// HttpHead: the head of one HTTP/1.x request (request line and header fields), read from the
// bytes a connection has received so far, apart from any socket.
//
//   HttpHead::Reader reader;                      // one a connection
//   const HttpHead& head = reader.Read(buffer);   // after each read; buffer only grows
//   if (head.outcome == HttpHead::Outcome::Complete) { buffer.erase(0, head.size); reader.Reset();
//   } HttpHead::Parse(bytes)                        // the same, in one call
//
// A Reader scans each byte once: a call resumes where the last stopped, so a head that arrives a
// byte at a time costs no more than one that arrives whole, and its verdict is the same however
// its bytes were cut (the fuzz target HttpHead checks that).
//
// Lines end in CRLF or a bare LF; empty lines before the request line are skipped (a client may
// send one after a request). The head is Incomplete until its empty line has arrived, Malformed
// (with the status to answer and a message) as soon as what has arrived cannot start a valid
// head:
//  - the request line not METHOD SP TARGET SP HTTP/1.x (400; another major version 505), a
//    method over kMaxMethod bytes (400), a target over kMaxTarget bytes (414: decided on the
//    target's own bytes, as soon as they pass the limit), a target that is neither a path
//    ("/...", origin form) nor an "http://AUTHORITY[/...]" URI (absolute form; no user info)
//    (400: "*" and CONNECT's authority form are not served);
//  - a field line without a name and colon, folded onto the previous line, or with a control
//    character (CR, NUL, DEL, ...; not HTAB) in its value (400);
//  - a Content-Length that is not one count (400), a Transfer-Encoding whose last coding is not
//    chunked (400);
//  - a head over kMaxHead bytes (the whole head, from its first byte, empty lines before it
//    included) or over kMaxFields fields (431); kMaxFields fields are taken.
// Field names are matched without regard to letter case; only Host, Connection, Content-Length
// and Transfer-Encoding are read.
//
// Ownership and threading: value types that own their texts; Parse and Read read their argument
// only during the call. A Reader is used from one thread at a time; Parse from any. Copying,
// moving and self-assignment are the members'. Failures: none is thrown but std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tokencat::serve {

struct HttpHead {
    static constexpr std::size_t kMaxHead = 16 * 1024;
    static constexpr std::size_t kMaxTarget = 8 * 1024;
    static constexpr std::size_t kMaxMethod = 32;
    static constexpr std::size_t kMaxFields = 64;

    enum class Outcome { Incomplete, Complete, Malformed };

    Outcome outcome = Outcome::Incomplete;
    int status = 0;        // Malformed: the status to answer
    std::string message;   // Malformed: why
    std::size_t size = 0;  // Complete: the bytes of the head, its empty line included

    std::string method;
    std::string target;  // the path and query: as sent, or an absolute form's without its authority
    std::optional<std::string> authority;  // an absolute-form target's authority ("host:port")
    int minor = 1;                         // HTTP/1.minor
    std::optional<std::string> host;       // the last Host field's value, as sent
    std::size_t hosts = 0;                 // how many Host fields
    std::size_t fields = 0;                // how many field lines
    bool close = false;  // Connection: close, or HTTP/1.0: the connection ends after the answer
    bool body = false;   // a body follows (Content-Length over 0, or a Transfer-Encoding)

    class Reader;

    static HttpHead Parse(std::string_view bytes);
};

class HttpHead::Reader {
  public:
    // The head at the start of bytes, as far as it has arrived. bytes is what the last call was
    // given with more appended (or the same); once the head is Complete or Malformed it stays so
    // until Reset.
    const HttpHead& Read(std::string_view bytes);

    // For the next head (the caller has taken the last one's bytes off its buffer).
    void Reset();

  private:
    enum class Part { Start, Method, Target, Version, VersionEnd, Fields };

    void Refuse(int status, std::string message);
    // The request line's bytes from mAt on; false once the line has ended or been refused.
    bool ReadRequestLine(std::string_view bytes);
    void EndRequestLine();
    void ReadField(std::string_view line);
    void EndHead(std::size_t size);

    HttpHead mHead;
    Part mPart = Part::Start;
    std::size_t mAt = 0;           // the next byte to look at
    std::size_t mLineStart = 0;    // where the line being read starts
    std::size_t mTargetStart = 0;  // of the request line
    std::string mVersion;
    std::optional<std::uint64_t> mLength;
    std::optional<std::string> mCoding;  // the last Transfer-Encoding field's last coding
};

}  // namespace tokencat::serve
