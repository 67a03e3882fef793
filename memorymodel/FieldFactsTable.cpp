/*
 * Answers, by designator, what type a field has and, where a single table of 32-bit values is not
 * enough, its full value list. Rows arrive by one of two routes: text goes through Load and Line
 * into Data::Add and becomes value lists in Finish, or a loader's CatalogueRows are parsed field
 * by field in Find and cached on first request. On the first route Find gives types as soon as
 * their rows are read, but values after Finish. On the second Load does nothing and a mutex guards
 * the cache. The state sits in one Data block, which readers share.
 */
#include "FieldFactsTable.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <mutex>

namespace memorymodel {

namespace {

using Halvik::Dorrant::IP::FieldFacts;
using Halvik::Dorrant::IP::FieldType;
using Halvik::Dorrant::IP::FieldValue;

// Being transparent, together with equal_to<>, it lets the maps below look up a string_view
// without building a std::string for each call.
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
    // The sign is taken off first because from_chars accepts no minus for an unsigned type.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    int base = 10;
    // At least one digit must follow the prefix: a bare "0x" is read as decimal, stops at the x
    // and is refused below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Empty text, a number over 64 bits and trailing characters all fail, and value is then left
    // untouched.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    // Negative values are kept as their 64-bit two's complement: "-2" gives magnitude 2 and is
    // stored as 0xFFFFFFFFFFFFFFFE. The isSigned flag of the finished value tells how to read it.
    value = negative ? ~magnitude + 1 : magnitude;
    return true;
}

// The line from column on: a value's text may hold tabs.
std::string_view Rest(std::string_view line, std::string_view column) {
    // column must be a view into line, since its offset comes from subtracting the pointers. For
    // the row V, f, 1, a, b the column "a" gives back "a", the tab and "b".
    return line.substr(static_cast<std::size_t>(column.data() - line.data()));
}

// The first columns of a row (at most 8; the last holds the rest of the line).
struct Columns {
    explicit Columns(std::string_view line) {
        while (count < columns.size()) {
            // The eighth column gets no tab search, so it takes whatever is left. An empty line
            // still counts as one empty column, and columns not reached stay empty views.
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
        // Texts are held as offset and length, not as views, because the shared buffer may move
        // while it grows.
        std::uint64_t low;
        std::uint64_t high;
        std::size_t text;
        std::size_t length;
    };
    // The rows of a segment are contiguous: a row of another field in between makes Add open a new
    // one.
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
        // The name is copied because the caller's view may point into a line buffer that is
        // reused. The pointer into tables stays good while other fields are added, as an
        // unordered_map does not move its elements.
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
            // Values 1, 2, 1, 2 in a row thus become two segments of two rows. The low end alone
            // is compared, so a range counts as its first value here.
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

    // Over a loader's rows: the facts read so far, by designator (none: the model's tables).
    std::shared_ptr<const CatalogueRows> catalogue;
    std::mutex mutex;
    // Keys are views into the texts the model keeps, so the model must outlive this cache.
    std::unordered_map<std::string_view, std::vector<FieldValue>> read;
};

FieldFactsTable::FieldFactsTable() : mData(std::make_shared<Data>()) {}

// Nothing is parsed here; the rows stay shared with the loader until Find asks for a field.
FieldFactsTable::FieldFactsTable(std::shared_ptr<const CatalogueRows> rows)
    : mData(std::make_shared<Data>()) {
    mData->catalogue = std::move(rows);
}

namespace {

// The value tables of one field from its runs of rows, split and named as Finish does; none when
// the model's own tables serve (a single table of 32-bit values).
std::vector<FieldValue> TablesOf(std::string_view field, const CatalogueRows::ValueTable& rows,
                                 bool isSigned, std::string_view description) {
    struct Row {
        std::uint64_t low;
        std::uint64_t high;
        std::string_view text;
    };
    std::vector<std::vector<Row>> tables;
    std::unordered_set<std::uint64_t> values;
    bool wide = false;
    // Needs an open table in tables; the loop over the runs adds one before the first row of each
    // run.
    const auto add = [&](std::uint64_t low, std::uint64_t high, std::string_view text) {
        if (values.count(low) != 0) {
            tables.emplace_back();
            values.clear();
        }
        values.insert(low);
        tables.back().push_back({low, high, text});
    };
    for (std::string_view run : rows.runs) {
        // A run is a table of its own (the rows of another field came before it).
        tables.emplace_back();
        values.clear();
        while (!run.empty()) {
            const auto end = run.find('\n');
            std::string_view line = run.substr(0, end);
            run.remove_prefix(end == std::string_view::npos ? run.size() : end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const Columns row(line);
            const auto& columns = row.columns;
            const std::string_view kind = columns[0];
            // A run may also hold rows of other kinds and continuation lines. A continuation has
            // no tab, so it counts one column and is passed over.
            if (row.count < 4 || columns[1] != field) continue;
            std::uint64_t low = 0;
            std::uint64_t high = 0;
            if (kind == "V" || kind == "V64") {
                if (!ParseValue(columns[2], low)) continue;
                wide = wide || kind == "V64";
                add(low, low, Rest(line, columns[3]));
            } else if (kind == "R" && row.count >= 5) {
                if (!ParseValue(columns[2], low) || !ParseValue(columns[3], high)) continue;
                // A range of one value, such as 5 to 5, fits an ordinary table and does not make
                // the field wide; 5 to 9 does.
                wide = wide || low != high;
                add(low, high, Rest(line, columns[4]));
            } else if (kind == "T") {
                add(1, 1, columns[2]);
                add(0, 0, columns[3]);
            }
        }
        // A run none of whose rows could be read must not count as a table, or a single narrow
        // table would pass for two and be named.
        if (tables.back().empty()) tables.pop_back();
    }
    std::vector<FieldValue> out;
    if (!wide && tables.size() < 2) return out;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        std::string table;
        if (tables.size() > 1) {
            // With two tables and the description "Type", the first is named "Type" and the second
            // "table 2". A single wide table keeps an empty name.
            table = t == 0 && !description.empty() ? std::string(description)
                                                   : "table " + std::to_string(t + 1);
        }
        for (const Row& row : tables[t])
            out.push_back({row.low, row.high, isSigned, std::string(row.text), table});
    }
    return out;
}

}  // namespace

void FieldFactsTable::Load(std::string_view text) {
    if (!mData) mData = std::make_shared<Data>();
    if (mData->catalogue) return;
    ++mData->source;
    // Makes the first row of this source look its table up again. Otherwise a source starting with
    // the field the previous one ended on would carry on in the old table, and the repeat check in
    // Add would be missed.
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
    if (mData->catalogue) return;
    ++mData->source;
    mData->reading = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The next getline overwrites this buffer, so whatever Line keeps has to be copied out of
        // it.
        Line(line);
    }
}

void FieldFactsTable::Line(std::string_view line) {
    if (!mData) mData = std::make_shared<Data>();
    const Columns row(line);
    const auto& columns = row.columns;
    const std::string_view kind = columns[0];
    if (kind == "F" && row.count >= 4) {
        // A later F row of the same abbreviation replaces the type, and the description too when
        // it has enough columns.
        auto& field = mData->fields[std::string(columns[2])];
        field.type = Halvik::Dorrant::IP::FieldTypeNamed(columns[3]);
        // The eighth column holds the rest of the line, so it is cut at its next tab.
        if (row.count >= 8) field.description = columns[7].substr(0, columns[7].find('\t'));
        return;
    }
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    if ((kind == "V" || kind == "V64") && row.count >= 4) {
        // Rows whose number cannot be read are dropped without an error.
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
        // These fields get no entry in kept, so Find returns their type with an empty value list,
        // which leaves the values to the model's own tables.
        if (!tables.wide && tables.segments.size() < 2) continue;
        const auto field = mData->fields.find(name);
        // Value rows may name a field with no F row; its values are then taken as unsigned and its
        // tables are numbered from "table 1".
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
    // It pointed into the tables just cleared.
    mData->reading = nullptr;
    // Swapping with an empty string gives up the storage as well; descriptions serve only to name
    // tables above.
    for (auto& [name, field] : mData->fields) std::string().swap(field.description);
}

std::optional<FieldFacts> FieldFactsTable::Find(std::string_view designator) const {
    if (!mData) return std::nullopt;
    if (const auto& catalogue = mData->catalogue) {
        const auto* token = catalogue->tokens.find(designator);
        // A designator known from value rows alone has no F row and counts as unknown.
        if (!token || token->second.fieldRow.empty()) return std::nullopt;
        const Columns row(token->second.fieldRow);
        FieldFacts facts;
        facts.type = Halvik::Dorrant::IP::FieldTypeNamed(row.columns[3]);
        const auto* table = token->second.values;
        if (!table) return facts;
        // Held through parsing and the copy into facts, so concurrent calls parse a field once and
        // none reads the cache while another inserts.
        const std::lock_guard lock(mData->mutex);
        // Keyed by the token's own view, not by designator, whose characters may be gone after the
        // call.
        auto found = mData->read.find(token->first);
        if (found == mData->read.end()) {
            const std::string_view description =
                row.count >= 8 ? row.columns[7].substr(0, row.columns[7].find('\t'))
                               : std::string_view();
            // An empty result is cached too, so a field served by the model's tables is not parsed
            // again.
            found = mData->read
                        .emplace(
                            token->first,
                            TablesOf(token->first, *table,
                                     Halvik::Dorrant::IP::FieldTypeSigned(facts.type), description))
                        .first;
        }
        facts.values = found->second;
        return facts;
    }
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
    // The lambda holds a copy that shares the Data block, so a reader keeps working after this
    // table is destroyed.
    FieldFactsTable table = *this;
    return [table](std::string_view name) { return table.Find(name); };
}

std::size_t FieldFactsTable::Types() const {
    if (!mData) return 0;
    if (!mData->catalogue) return mData->fields.size();
    std::size_t types = 0;
    // Counts distinct designators with an F row, each adding 1 or 0, not the rows themselves.
    for (const auto& [name, token] : mData->catalogue->tokens) types += !token.fieldRow.empty();
    return types;
}

std::size_t FieldFactsTable::Tables() const {
    if (!mData) return 0;
    if (!mData->catalogue) return mData->kept.size();
    std::size_t tables = 0;
    for (const auto& [name, token] : mData->catalogue->tokens) {
        if (!token.values) continue;
        // Goes through Find, so the first call parses every field that has both an F row and value
        // rows, and leaves the results in the cache. The sum counts fields with a value list, not
        // their separate tables.
        const auto facts = Find(name);
        tables += facts && !facts->values.empty();
    }
    return tables;
}

}  // namespace memorymodel
