#include "Table.h"

namespace tokencat {

std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

Table::Table(std::vector<std::string> header) : mHeader(std::move(header)) {
    for (auto& cell : mHeader) cell = Escaped(cell);
}

void Table::Add(std::vector<std::string> row) {
    row.resize(mHeader.size());
    for (auto& cell : row) cell = Escaped(cell);
    mRows.push_back(std::move(row));
}

namespace {

void PrintTsv(std::ostream& out, const std::vector<std::string>& row) {
    for (std::size_t i = 0; i < row.size(); ++i) out << (i ? "\t" : "") << row[i];
    out << '\n';
}

void PrintAligned(std::ostream& out, const std::vector<std::string>& row,
                  const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
        line += row[i];
        if (i + 1 < row.size()) line.append(widths[i] - row[i].size() + 2, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
}

}  // namespace

void Table::PrintRows(std::ostream& out) const {
    for (const auto& row : mRows) {
        if (!out) return;
        PrintTsv(out, row);
    }
}

void Table::Print(std::ostream& out, bool tsv, std::string_view comment) const {
    if (tsv) {
        PrintTsv(out, mHeader);
        if (!comment.empty()) out << "# " << Escaped(comment) << '\n';
        for (const auto& row : mRows) {
            if (!out) return;
            PrintTsv(out, row);
        }
        return;
    }
    std::vector<std::size_t> widths(mHeader.size(), 0);
    const auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    };
    measure(mHeader);
    for (const auto& row : mRows) measure(row);
    PrintAligned(out, mHeader, widths);
    std::vector<std::string> rule;
    for (auto width : widths) rule.emplace_back(width, '-');
    PrintAligned(out, rule, widths);
    for (const auto& row : mRows) {
        if (!out) return;
        PrintAligned(out, row, widths);
    }
    if (!comment.empty()) out << comment << '\n';
}

}  // namespace tokencat
