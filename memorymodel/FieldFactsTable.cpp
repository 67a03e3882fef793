#include "FieldFactsTable.h"

#include <charconv>
#include <cstdint>
#include <functional>

namespace memorymodel {

namespace {

using Halvik::Dorrant::IP::FieldFacts;
using Halvik::Dorrant::IP::FieldType;
using Halvik::Dorrant::IP::FieldValue;

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};
template <typename T>
using ByName = std::unordered_map<std::string, T, StringHash, std::equal_to<>>;

// A value as the dump prints it: decimal (a minus for a negative one) or 0x hexadecimal.
bool ParseValue(std::string_view text, std::uint64_t& value) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    value = negative ? ~magnitude + 1 : magnitude;
    return true;
}

std::vector<std::string_view> Columns(std::string_view line) {
    std::vector<std::string_view> columns;
    while (true) {
        const auto tab = line.find('\t');
        columns.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return columns;
}

}  // namespace

struct FieldFactsTable::Data {
    struct Field {
        FieldType type = FieldType::Unknown;
        std::string description;
    };
    // A field's value rows as read, in tables.
    struct Rows {
        std::vector<std::vector<FieldValue>> tables;
        std::unordered_set<std::uint64_t> current;  // the values of the last table
        bool wide = false;                          // a V64 row, or a range
    };
    ByName<Field> fields;
    ByName<Rows> rows;
    ByName<std::vector<FieldValue>> tables;  // after Finish
};

FieldFactsTable::FieldFactsTable() : mData(std::make_shared<Data>()) {}

void FieldFactsTable::Load(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        Line(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void FieldFactsTable::Load(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Line(line);
    }
}

void FieldFactsTable::Line(std::string_view line) {
    if (!mData) mData = std::make_shared<Data>();
    const auto columns = Columns(line);
    const std::string_view kind = columns[0];
    if (kind == "F" && columns.size() >= 4) {
        auto& field = mData->fields[std::string(columns[2])];
        field.type = Halvik::Dorrant::IP::FieldTypeNamed(columns[3]);
        if (columns.size() >= 8) field.description = columns[7];
        return;
    }
    FieldValue value;
    std::string_view name;
    bool wide = false;
    if ((kind == "V" || kind == "V64") && columns.size() >= 4) {
        if (!ParseValue(columns[2], value.low)) return;
        value.high = value.low;
        value.name = columns[3];
        wide = kind == "V64";
    } else if (kind == "R" && columns.size() >= 5) {
        if (!ParseValue(columns[2], value.low) || !ParseValue(columns[3], value.high)) return;
        value.name = columns[4];
        wide = value.low != value.high;
    } else if (kind == "T" && columns.size() >= 4) {
        // Two values, true and false, read as a table of their own.
        auto& rows = mData->rows[std::string(columns[1])];
        rows.tables.push_back({{1, 1, false, std::string(columns[2]), {}},
                               {0, 0, false, std::string(columns[3]), {}}});
        rows.current = {0, 1};
        return;
    } else {
        return;
    }
    name = columns[1];
    auto found = mData->rows.find(name);
    if (found == mData->rows.end())
        found = mData->rows.emplace(std::string(name), Data::Rows{}).first;
    Data::Rows& rows = found->second;
    rows.wide = rows.wide || wide;
    if (rows.tables.empty() || rows.current.count(value.low) != 0) {
        rows.tables.emplace_back();
        rows.current.clear();
    }
    rows.current.insert(value.low);
    rows.tables.back().push_back(std::move(value));
}

void FieldFactsTable::Finish() {
    if (!mData) return;
    for (auto& [name, rows] : mData->rows) {
        if (!rows.wide && rows.tables.size() < 2) continue;
        const auto field = mData->fields.find(name);
        const bool isSigned = field != mData->fields.end() &&
                              Halvik::Dorrant::IP::FieldTypeSigned(field->second.type);
        std::vector<FieldValue> values;
        for (std::size_t t = 0; t < rows.tables.size(); ++t) {
            std::string table;
            if (rows.tables.size() > 1) {
                table = t == 0 && field != mData->fields.end() && !field->second.description.empty()
                            ? field->second.description
                            : "table " + std::to_string(t + 1);
            }
            for (FieldValue& value : rows.tables[t]) {
                value.isSigned = isSigned;
                value.table = table;
                values.push_back(std::move(value));
            }
        }
        mData->tables.emplace(name, std::move(values));
    }
    mData->rows.clear();
    for (auto& [name, field] : mData->fields) std::string().swap(field.description);
}

std::optional<FieldFacts> FieldFactsTable::Find(std::string_view designator) const {
    if (!mData) return std::nullopt;
    const auto field = mData->fields.find(designator);
    if (field == mData->fields.end()) return std::nullopt;
    FieldFacts facts;
    facts.type = field->second.type;
    if (const auto table = mData->tables.find(designator); table != mData->tables.end()) {
        facts.values = table->second;
    }
    return facts;
}

Halvik::Dorrant::IP::FilterAnalyzer::FieldFactsReader FieldFactsTable::Reader() const {
    FieldFactsTable table = *this;
    return [table](std::string_view name) { return table.Find(name); };
}

std::size_t FieldFactsTable::Types() const {
    return mData ? mData->fields.size() : 0;
}

std::size_t FieldFactsTable::Tables() const {
    return mData ? mData->tables.size() : 0;
}

}  // namespace memorymodel
