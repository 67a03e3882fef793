#include "HttpHead.h"

#include <cstdint>

namespace tokencat::serve {

namespace {

// A token's characters (methods, field names).
bool IsTokenChar(char c) noexcept {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (const char c : text)
        if (!IsTokenChar(c)) return false;
    return true;
}

char Lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameWord(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string_view Trim(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

HttpHead Malformed(int status, std::string message) {
    HttpHead head;
    head.outcome = HttpHead::Outcome::Malformed;
    head.status = status;
    head.message = std::move(message);
    return head;
}

// The request line into head; false (and head Malformed) when it is not one.
bool ParseRequestLine(std::string_view line, HttpHead& head) {
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
        head = Malformed(400, "malformed request line");
        return false;
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (!IsToken(method) || target.empty()) {
        head = Malformed(400, "malformed request line");
        return false;
    }
    for (const char c : target) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            head = Malformed(400, "malformed request target");
            return false;
        }
    }
    if (target.size() > HttpHead::kMaxTarget) {
        head = Malformed(414, "request target longer than 8192 bytes");
        return false;
    }
    const bool digits = version.size() == 8 && version.substr(0, 5) == "HTTP/" &&
                        version[5] >= '0' && version[5] <= '9' && version[6] == '.' &&
                        version[7] >= '0' && version[7] <= '9';
    if (!digits) {
        head = Malformed(400, "malformed HTTP version");
        return false;
    }
    if (version[5] != '1') {
        head = Malformed(505, "only HTTP/1.0 and HTTP/1.1 are served");
        return false;
    }
    head.method = method;
    head.target = target;
    head.minor = version[7] - '0';
    head.close = head.minor == 0;
    return true;
}

// One field line into head; false (and head Malformed) when it is not one.
bool ParseField(std::string_view line, HttpHead& head, std::optional<std::uint64_t>& length) {
    if (line.front() == ' ' || line.front() == '\t') {
        head = Malformed(400, "folded header field");
        return false;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
        head = Malformed(400, "malformed header field");
        return false;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (SameWord(name, "host")) {
        ++head.hosts;
        head.host = std::string(value);
    } else if (SameWord(name, "connection")) {
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view option = Trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (SameWord(option, "close")) head.close = true;
        }
    } else if (SameWord(name, "content-length")) {
        std::uint64_t count = 0;
        bool valid = !value.empty() && value.size() <= 18;
        for (const char c : value) {
            valid = valid && c >= '0' && c <= '9';
            if (valid) count = count * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (!valid || (length && *length != count)) {
            head = Malformed(400, "malformed Content-Length");
            return false;
        }
        length = count;
        head.body = head.body || count > 0;
    } else if (SameWord(name, "transfer-encoding")) {
        head.body = true;
    }
    return true;
}

}  // namespace

HttpHead HttpHead::Parse(std::string_view bytes) {
    HttpHead head;
    std::size_t at = 0;
    bool started = false;
    std::size_t fields = 0;
    std::optional<std::uint64_t> length;
    while (true) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            // Too long already, whatever comes: refuse before the rest arrives.
            if (!started && bytes.size() - at > kMaxTarget + 32)
                return Malformed(414, "request target longer than 8192 bytes");
            if (bytes.size() > kMaxHead) return Malformed(431, "request head over 16384 bytes");
            return HttpHead();
        }
        if (end + 1 > kMaxHead) return Malformed(431, "request head over 16384 bytes");
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        if (!started) {
            if (line.empty()) continue;
            if (!ParseRequestLine(line, head)) return head;
            started = true;
            continue;
        }
        if (line.empty()) break;
        if (++fields > kMaxFields) return Malformed(431, "more than 64 header fields");
        if (!ParseField(line, head, length)) return head;
    }
    head.outcome = Outcome::Complete;
    head.size = at;
    return head;
}

}  // namespace tokencat::serve
