// Query: a request target split into its path and parameters, both percent-decoded.
//
// "/api/complete?prefix=tcp.f&limit=5" gives the path "/api/complete" and the parameters
// prefix = "tcp.f", limit = "5". In the query, '+' is a space; a parameter without '=' has the
// empty value; empty pieces between '&' are skipped. Decoding is byte for byte: "%00" is a NUL
// byte, and nothing is checked for UTF-8. A '%' not followed by two hexadecimal digits, or a
// parameter named twice, or more than kMaxParameters parameters make the target malformed (Parse
// throws QueryError).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tokencat::serve {

class QueryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Query {
  public:
    static constexpr std::size_t kMaxParameters = 16;

    // Throws QueryError when target is malformed, std::bad_alloc when memory runs out.
    static Query Parse(std::string_view target);

    const std::string& Path() const noexcept { return mPath; }
    const std::vector<std::pair<std::string, std::string>>& Parameters() const noexcept {
        return mParameters;
    }
    // The value of a parameter, or null when it is not given. Valid while the Query lives.
    const std::string* Find(std::string_view name) const noexcept;

  private:
    std::string mPath;
    std::vector<std::pair<std::string, std::string>> mParameters;
};

}  // namespace tokencat::serve
