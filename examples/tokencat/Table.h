// Rows printed either as an aligned table for people or tab-separated for scripts.
//
// Every cell is escaped as it is added: tab, newline, carriage return and backslash become \t,
// \n, \r and \\, so that a row is one line and has exactly the header's columns in either form.
// Printing stops at the first failed write, leaving the stream failed (see Context::Print).
#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tokencat {

// text with tab, newline, carriage return and backslash escaped as \t, \n, \r and \\.
std::string Escaped(std::string_view text);

class Table {
  public:
    explicit Table(std::vector<std::string> header);

    // Adds a row of cells; a row with fewer cells than the header is padded with empty ones.
    void Add(std::vector<std::string> row);
    std::size_t Size() const noexcept { return mRows.size(); }
    std::size_t Columns() const noexcept { return mHeader.size(); }

    // The header, then comment (when not empty: a line starting with "# " in the tab-separated
    // form, the line as it is after the table otherwise), then the rows.
    void Print(std::ostream& out, bool tsv, std::string_view comment = {}) const;

    // The rows alone, tab-separated.
    void PrintRows(std::ostream& out) const;

  private:
    std::vector<std::string> mHeader;
    std::vector<std::vector<std::string>> mRows;
};

}  // namespace tokencat
