#include "HttpHead.h"

#include <cstring>
#include <utility>

namespace tokencat::serve {

namespace {

// A token's characters (methods, field names).
bool IsTokenChar(char c) noexcept {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (const char c : text)
        if (!IsTokenChar(c)) return false;
    return true;
}

// A control character: the C0 range and DEL (HTAB is taken in field values, not here).
bool IsControl(char c) noexcept {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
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

// The last element of a comma-separated list, trimmed ("" when the list ends in a comma).
std::string_view LastElement(std::string_view list) noexcept {
    const std::size_t comma = list.rfind(',');
    return Trim(comma == std::string_view::npos ? list : list.substr(comma + 1));
}

}  // namespace

HttpHead HttpHead::Parse(std::string_view bytes) {
    Reader reader;
    return reader.Read(bytes);
}

void HttpHead::Reader::Reset() {
    *this = Reader();
}

void HttpHead::Reader::Refuse(int status, std::string message) {
    mHead = HttpHead();
    mHead.outcome = Outcome::Malformed;
    mHead.status = status;
    mHead.message = std::move(message);
}

const HttpHead& HttpHead::Reader::Read(std::string_view bytes) {
    while (mHead.outcome == Outcome::Incomplete && mAt < bytes.size()) {
        if (mPart != Part::Fields) {
            if (!ReadRequestLine(bytes)) continue;
            return mHead;  // the rest of the line has not arrived
        }
        // A field line (or the head's empty line), whole or not at all.
        const void* found = std::memchr(bytes.data() + mAt, '\n', bytes.size() - mAt);
        if (!found) {
            mAt = bytes.size();
            if (bytes.size() > kMaxHead) Refuse(431, "request head over 16384 bytes");
            return mHead;
        }
        const std::size_t end =
            static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        if (end + 1 > kMaxHead) {
            Refuse(431, "request head over 16384 bytes");
            return mHead;
        }
        std::string_view line = bytes.substr(mLineStart, end - mLineStart);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        mAt = mLineStart = end + 1;
        if (line.empty()) {
            EndHead(end + 1);
        } else if (++mHead.fields > kMaxFields) {
            Refuse(431, "more than 64 header fields");
        } else {
            ReadField(line);
        }
    }
    return mHead;
}

// Byte by byte, each once: the request line's limits are decided on the bytes that make them.
bool HttpHead::Reader::ReadRequestLine(std::string_view bytes) {
    for (; mAt < bytes.size(); ++mAt) {
        const char c = bytes[mAt];
        if (mAt >= kMaxHead) {
            Refuse(431, "request head over 16384 bytes");
            return false;
        }
        switch (mPart) {
            case Part::Start:  // empty lines before the request line
                if (c == '\n') continue;
                if (c == '\r') {
                    if (mAt + 1 == bytes.size()) return true;  // CR LF, or a CR in the method
                    if (bytes[mAt + 1] == '\n') {
                        ++mAt;
                        continue;
                    }
                }
                mLineStart = mAt;
                mPart = Part::Method;
                [[fallthrough]];
            case Part::Method:
                if (c == ' ' && mAt > mLineStart) {
                    mHead.method.assign(bytes.substr(mLineStart, mAt - mLineStart));
                    mTargetStart = mAt + 1;
                    mPart = Part::Target;
                } else if (!IsTokenChar(c)) {
                    Refuse(400, "malformed request line");
                    return false;
                } else if (mAt - mLineStart >= kMaxMethod) {
                    Refuse(400, "method longer than 32 bytes");
                    return false;
                }
                continue;
            case Part::Target:
                if (c == ' ' && mAt > mTargetStart) {
                    mHead.target.assign(bytes.substr(mTargetStart, mAt - mTargetStart));
                    mPart = Part::Version;
                } else if (c == ' ' || c == '\r' || c == '\n') {
                    Refuse(400, "malformed request line");
                    return false;
                } else if (IsControl(c)) {
                    Refuse(400, "malformed request target");
                    return false;
                } else if (mAt - mTargetStart >= kMaxTarget) {
                    Refuse(414, "request target longer than 8192 bytes");
                    return false;
                }
                continue;
            case Part::Version:
                if (c == '\r') {
                    mPart = Part::VersionEnd;
                } else if (c == '\n') {
                    EndRequestLine();
                    return false;
                } else if (mVersion.size() >= 8) {
                    Refuse(400, "malformed HTTP version");
                    return false;
                } else {
                    mVersion += c;
                }
                continue;
            case Part::VersionEnd:
                if (c != '\n') {
                    Refuse(400, "malformed HTTP version");
                    return false;
                }
                EndRequestLine();
                return false;
            case Part::Fields:
                return false;
        }
    }
    return true;
}

void HttpHead::Reader::EndRequestLine() {
    const std::string_view version = mVersion;
    const bool digits = version.size() == 8 && version.substr(0, 5) == "HTTP/" &&
                        version[5] >= '0' && version[5] <= '9' && version[6] == '.' &&
                        version[7] >= '0' && version[7] <= '9';
    if (!digits) return Refuse(400, "malformed HTTP version");
    if (version[5] != '1') return Refuse(505, "only HTTP/1.0 and HTTP/1.1 are served");
    mHead.minor = version[7] - '0';
    mHead.close = mHead.minor == 0;
    // Origin form ("/path?query"), or absolute form: its authority apart, its path the target.
    std::string& target = mHead.target;
    if (target.front() != '/') {
        constexpr std::string_view scheme = "http://";
        if (target.size() <= scheme.size() || !SameWord(target.substr(0, scheme.size()), scheme))
            return Refuse(400, "the request target is neither a path nor an http URI");
        const std::size_t end = target.find_first_of("/?", scheme.size());
        std::string authority = target.substr(scheme.size(), end - scheme.size());
        if (authority.empty() || authority.find('@') != std::string::npos)
            return Refuse(400, "malformed authority in the request target");
        std::string path = "/";
        if (end != std::string::npos) path.append(target, target[end] == '/' ? end + 1 : end);
        mHead.authority = std::move(authority);
        target = std::move(path);
    }
    mAt += 1;
    mLineStart = mAt;
    mPart = Part::Fields;
}

void HttpHead::Reader::ReadField(std::string_view line) {
    if (line.front() == ' ' || line.front() == '\t') return Refuse(400, "folded header field");
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
        return Refuse(400, "malformed header field");
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    for (const char c : value)
        if (IsControl(c) && c != '\t') return Refuse(400, "control character in a header field");
    if (SameWord(name, "host")) {
        ++mHead.hosts;
        mHead.host = std::string(value);
    } else if (SameWord(name, "connection")) {
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view option = Trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (SameWord(option, "close")) mHead.close = true;
        }
    } else if (SameWord(name, "content-length")) {
        std::uint64_t count = 0;
        bool valid = !value.empty() && value.size() <= 18;
        for (const char c : value) {
            valid = valid && c >= '0' && c <= '9';
            if (valid) count = count * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (!valid || (mLength && *mLength != count))
            return Refuse(400, "malformed Content-Length");
        mLength = count;
        mHead.body = mHead.body || count > 0;
    } else if (SameWord(name, "transfer-encoding")) {
        mHead.body = true;
        mCoding = std::string(LastElement(value));
    }
}

void HttpHead::Reader::EndHead(std::size_t size) {
    if (mCoding && !SameWord(*mCoding, "chunked"))
        return Refuse(400, "a Transfer-Encoding that does not end in chunked");
    mHead.outcome = Outcome::Complete;
    mHead.size = size;
}

}  // namespace tokencat::serve
