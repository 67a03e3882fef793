#include "FieldFactsTable.h"

#include <array>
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

// The line from column on: a value's text may hold tabs.
std::string_view Rest(std::string_view line, std::string_view column) {
    return line.substr(static_cast<std::size_t>(column.data() - line.data()));
}

// The first columns of a row (at most 8; the last holds the rest of the line).
struct Columns {
    explicit Columns(std::string_view line) {
        while (count < columns.size()) {
            const auto tab = count + 1 < columns.size() ? line.find('\t') : std::string_view::npos;
            columns[count++] = line.substr(0, tab);
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
    }
    std::array<std::string_view, 8> columns{};
    std::size_t count = 0;
};

}  // namespace

struct FieldFactsTable::Data {
    struct Field {
        FieldType type = FieldType::Unknown;
        std::string description;
    };
    // Value rows as read, their texts in one buffer, until Finish.
    struct Row {
        std::uint64_t low;
        std::uint64_t high;
        std::size_t text;
        std::size_t length;
    };
    struct Segment {  // one table: rows first .. first + count
        std::size_t first;
        std::size_t count;
    };
    struct Tables {
        std::vector<Segment> segments;
        bool wide = false;       // a V64 row, or a range
        std::size_t source = 0;  // the load that listed it
    };
    // A field's tables: a table ends where the rows of another field come between, or where a
    // value of it comes again (the dump lists the tables of a shared designator one after the
    // other, or apart, beside the other fields of their registrations).
    void Add(std::string_view field, std::uint64_t low, std::uint64_t high, std::string_view text,
             bool wide) {
        if (!reading || field != readingName) {
            readingName = field;
            reading = &tables[readingName];
            values.clear();
            // A later source repeating a table an earlier one listed (the same dump twice).
            skipping = !reading->segments.empty() && reading->source != source;
            if (skipping) return;
            reading->source = source;
            reading->segments.push_back({rows.size(), 0});
        } else if (skipping) {
            return;
        } else if (values.count(low) != 0) {
            reading->segments.push_back({rows.size(), 0});
            values.clear();
        }
        values.insert(low);
        reading->wide = reading->wide || wide;
        rows.push_back({low, high, texts.size(), text.size()});
        texts.append(text);
        ++reading->segments.back().count;
    }
    ByName<Field> fields;
    std::vector<Row> rows;
    std::string texts;
    ByName<Tables> tables;
    std::string readingName;
    Tables* reading = nullptr;
    bool skipping = false;
    std::size_t source = 0;                    // loads so far
    std::unordered_set<std::uint64_t> values;  // of the table being read
    ByName<std::vector<FieldValue>> kept;      // after Finish
};

FieldFactsTable::FieldFactsTable() : mData(std::make_shared<Data>()) {}

void FieldFactsTable::Load(std::string_view text) {
    if (!mData) mData = std::make_shared<Data>();
    ++mData->source;
    mData->reading = nullptr;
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
    if (!mData) mData = std::make_shared<Data>();
    ++mData->source;
    mData->reading = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Line(line);
    }
}

void FieldFactsTable::Line(std::string_view line) {
    if (!mData) mData = std::make_shared<Data>();
    const Columns row(line);
    const auto& columns = row.columns;
    const std::string_view kind = columns[0];
    if (kind == "F" && row.count >= 4) {
        auto& field = mData->fields[std::string(columns[2])];
        field.type = Halvik::Dorrant::IP::FieldTypeNamed(columns[3]);
        if (row.count >= 8) field.description = columns[7].substr(0, columns[7].find('\t'));
        return;
    }
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    if ((kind == "V" || kind == "V64") && row.count >= 4) {
        if (!ParseValue(columns[2], low)) return;
        mData->Add(columns[1], low, low, Rest(line, columns[3]), kind == "V64");
    } else if (kind == "R" && row.count >= 5) {
        if (!ParseValue(columns[2], low) || !ParseValue(columns[3], high)) return;
        mData->Add(columns[1], low, high, Rest(line, columns[4]), low != high);
    } else if (kind == "T" && row.count >= 4) {
        // Two values, true and false.
        mData->Add(columns[1], 1, 1, columns[2], false);
        mData->Add(columns[1], 0, 0, columns[3], false);
    }
}

void FieldFactsTable::Finish() {
    if (!mData) return;
    for (const auto& [name, tables] : mData->tables) {
        if (!tables.wide && tables.segments.size() < 2) continue;
        const auto field = mData->fields.find(name);
        const bool isSigned = field != mData->fields.end() &&
                              Halvik::Dorrant::IP::FieldTypeSigned(field->second.type);
        std::vector<FieldValue> values;
        for (std::size_t t = 0; t < tables.segments.size(); ++t) {
            std::string table;
            if (tables.segments.size() > 1) {
                table = t == 0 && field != mData->fields.end() && !field->second.description.empty()
                            ? field->second.description
                            : "table " + std::to_string(t + 1);
            }
            const auto& segment = tables.segments[t];
            for (std::size_t r = segment.first; r < segment.first + segment.count; ++r) {
                const auto& row = mData->rows[r];
                values.push_back({row.low, row.high, isSigned,
                                  mData->texts.substr(row.text, row.length), table});
            }
        }
        mData->kept.emplace(name, std::move(values));
    }
    // What was read for the split is not needed any more.
    mData->tables = {};
    mData->rows = {};
    mData->texts = {};
    mData->values = {};
    mData->reading = nullptr;
    for (auto& [name, field] : mData->fields) std::string().swap(field.description);
}

std::optional<FieldFacts> FieldFactsTable::Find(std::string_view designator) const {
    if (!mData) return std::nullopt;
    const auto field = mData->fields.find(designator);
    if (field == mData->fields.end()) return std::nullopt;
    FieldFacts facts;
    facts.type = field->second.type;
    if (const auto table = mData->kept.find(designator); table != mData->kept.end()) {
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
    return mData ? mData->kept.size() : 0;
}

}  // namespace memorymodel
