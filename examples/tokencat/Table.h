// Rows printed either as an aligned table for people or tab-separated for scripts.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace tokencat {

class Table {
  public:
    explicit Table(std::vector<std::string> header) : mHeader(std::move(header)) {}

    void Add(std::vector<std::string> row) { mRows.push_back(std::move(row)); }
    std::size_t Size() const noexcept { return mRows.size(); }

    void Print(std::ostream& out, bool tsv) const {
        if (tsv) {
            PrintTsv(out, mHeader);
            for (const auto& row : mRows) PrintTsv(out, row);
            return;
        }
        std::vector<std::size_t> widths(mHeader.size(), 0);
        const auto measure = [&](const std::vector<std::string>& row) {
            for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
                widths[i] = std::max(widths[i], row[i].size());
            }
        };
        measure(mHeader);
        for (const auto& row : mRows) measure(row);
        PrintAligned(out, mHeader, widths);
        std::vector<std::string> rule;
        for (auto width : widths) rule.emplace_back(width, '-');
        PrintAligned(out, rule, widths);
        for (const auto& row : mRows) PrintAligned(out, row, widths);
    }

  private:
    static void PrintTsv(std::ostream& out, const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size(); ++i) out << (i ? "\t" : "") << row[i];
        out << '\n';
    }
    static void PrintAligned(std::ostream& out, const std::vector<std::string>& row,
                             const std::vector<std::size_t>& widths) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line.append(widths[i] - row[i].size() + 2, ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << '\n';
    }

    std::vector<std::string> mHeader;
    std::vector<std::vector<std::string>> mRows;
};

}  // namespace tokencat
