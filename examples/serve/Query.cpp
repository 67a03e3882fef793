/*
 * Cuts a request target into a path and named parameters. Parse splits the raw text at '?', '#',
 * '&' and '=' first and only then passes each part through Decode, so an encoded separator such as
 * %26 stays inside its value. Find compares decoded names, and serves both Parse's check for
 * duplicates and later lookups.
 */
#include "Query.h"

#include <algorithm>

namespace tokencat::serve {

namespace {

int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decode(std::string_view text, bool plusIsSpace) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // The length test keeps both reads inside text: "%4" has size 2, so i + 2 fails it and
            // the text is malformed, while "%41" passes and gives 4 * 16 + 1 = 65, 'A'.
            const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = high < 0 ? -1 : HexDigit(text[i + 2]);
            if (low < 0) throw QueryError("malformed percent-encoding");
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            decoded.push_back(' ');
        } else {
            decoded.push_back(c);
        }
    }
    return decoded;
}

}  // namespace

Query Query::Parse(std::string_view target) {
    Query query;
    const std::size_t mark = target.find('?');
    // A '+' in the path stays a plus. Without a '?', mark is npos and substr takes the whole
    // target.
    query.mPath = Decode(target.substr(0, mark), false);
    if (mark == std::string_view::npos) return query;
    std::string_view rest = target.substr(mark + 1);
    // A fragment never reaches a server, but a hand-written target may carry one.
    rest = rest.substr(0, rest.find('#'));
    while (!rest.empty()) {
        const std::size_t end = rest.find('&');
        const std::string_view piece = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        std::string name = Decode(piece.substr(0, equals), true);
        std::string value = equals == std::string_view::npos
                                ? std::string()
                                : Decode(piece.substr(equals + 1), true);
        if (query.mParameters.size() == kMaxParameters) throw QueryError("too many parameters");
        // The name is already decoded here, so "a=1&%61=2" counts as giving a twice.
        if (query.Find(name)) throw QueryError("parameter '" + name + "' given twice");
        query.mParameters.emplace_back(std::move(name), std::move(value));
    }
    return query;
}

const std::string* Query::Find(std::string_view name) const noexcept {
    const auto found = std::find_if(mParameters.begin(), mParameters.end(),
                                    [&](const auto& parameter) { return parameter.first == name; });
    return found == mParameters.end() ? nullptr : &found->second;
}

}  // namespace tokencat::serve
