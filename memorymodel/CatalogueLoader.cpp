#include "CatalogueLoader.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "FieldFormat.h"

namespace memorymodel {

namespace {

constexpr std::string_view kValueKinds[] = {"V", "V64", "R", "T"};

bool IsValueKind(std::string_view kind) {
    for (auto known : kValueKinds) {
        if (kind == known) return true;
    }
    return false;
}

// A character value as the dump prints it: 'B', '\x15' or '\000'.
bool ParseCharacter(std::string_view text, std::int64_t& out) {
    if (text.size() < 3 || text.front() != '\'' || text.back() != '\'') return false;
    const std::string_view inner = text.substr(1, text.size() - 2);
    if (inner.size() == 1) {
        out = static_cast<unsigned char>(inner[0]);
        return true;
    }
    if (inner.size() < 2 || inner[0] != '\\') return false;
    const bool hex = inner[1] == 'x';
    const std::string_view digits = inner.substr(hex ? 2 : 1);
    unsigned value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 8);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value > 255) {
        return false;
    }
    out = value;
    return true;
}

// "123", "-5", "0x1F" (any case), or a character value; false when text is none of these or
// does not fit in 64 bits.
bool ParseNumber(std::string_view text, std::int64_t& out) {
    if (!text.empty() && text.front() == '\'') return ParseCharacter(text, out);
    bool negative = false;
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return false;
    if (negative && magnitude > std::uint64_t{1} << 63) return false;
    out =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

std::string Joined(const std::vector<std::string_view>& columns, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < columns.size(); ++i) {
        if (i > from) out += '\t';
        out.append(columns[i]);
    }
    return out;
}

}  // namespace

LoadError::LoadError(std::string source, std::size_t line, std::string reason)
    : std::runtime_error(source + (line ? ":" + std::to_string(line) : "") + ": " + reason),
      mSource(std::move(source)),
      mLine(line),
      mReason(std::move(reason)) {}

void CatalogueLoader::Fail(std::string reason) const {
    throw LoadError(mSource, mLine, std::move(reason));
}

void CatalogueLoader::Load(std::istream& in, std::string_view source) {
    // The whole source at once, then its lines in place: no copy or allocation a line.
    std::string text;
    std::array<char, 1 << 16> chunk;
    do {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    } while (in);
    if (in.bad()) {
        mSource = std::string(source);
        mLine = 0;
        Fail("read error");
    }
    Load(std::string_view(text), source);
}

void CatalogueLoader::Load(std::string_view text, std::string_view source) {
    mSource = std::string(source);
    mLine = 0;
    mLastValues = nullptr;
    mLastValueTable = nullptr;
    mSkipContinuation = false;
    ++mSourceNumber;
    mRepeated = 0;
    mFirstRepeated = 0;
    std::vector<std::string_view> columns;
    std::size_t rows = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        ++mLine;
        ++mCounts.lines;
        // A last line cut short of its line end: what an interrupted dump leaves.
        if (end == std::string_view::npos) Fail("truncated: the last line has no line end");
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // A native text ends at its first NUL: a row holding one would be read as another row.
        if (const auto nul = line.find('\0'); nul != std::string_view::npos)
            Fail("a NUL byte at byte " + std::to_string(nul + 1) + " of the row");
        ++rows;
        columns.clear();
        std::string_view rest = line;
        for (;;) {
            const auto tab = rest.find('\t');
            columns.push_back(rest.substr(0, tab));
            if (tab == std::string_view::npos) break;
            rest.remove_prefix(tab + 1);
        }
        Take(columns, line);
    }
    // What a dump that failed before its first row leaves: refused rather than read as a catalogue
    // with nothing in it.
    if (rows == 0) Fail("empty: no rows");
    if (mRepeated > 0) {
        mWarnings.push_back(LoadError(mSource, mFirstRepeated,
                                      std::to_string(mRepeated) +
                                          (mRepeated == 1 ? " row (this one) repeats"
                                                          : " rows (this the first) repeat") +
                                          " rows of an earlier catalogue: skipped, so that "
                                          "nothing is counted or listed twice")
                                .what());
    }
}

bool CatalogueLoader::Repeated() {
    ++mRepeated;
    ++mCounts.repeatedRows;
    if (mFirstRepeated == 0) mFirstRepeated = mLine;
    return true;
}

bool CatalogueLoader::RepeatsDefinition(std::size_t hash, KOSM::VTokenType type,
                                        const std::vector<std::string_view>& columns) {
    const auto at = mDefinitionRows.find(hash);
    if (at == mDefinitionRows.end() || at->second.source == mSourceNumber) return false;
    // The same hash from an earlier source: a repeat when the definition kept there is this row's
    // (the columns the model keeps are equal), else only a collision of hashes.
    const DefinitionSpec& spec = mModel.Spec(at->second.id);
    if (spec.typeCode != type || spec.displayName != columns[1]) return false;
    std::string full = spec.designator.value_or("");
    if (spec.protocol >= 0) full = mModel.Spec(spec.protocol).designator.value_or("") + "." + full;
    if (full != columns[2]) return false;
    if (type == KOSM::kProtocolFieldType &&
        spec.formatCode != FieldFormatCode(columns[3], FieldBaseNamed(columns[5])))
        return false;
    return Repeated();
}

void CatalogueLoader::Take(const std::vector<std::string_view>& columns, std::string_view line) {
    const std::string_view kind = columns[0];
    if (columns.size() == 1) {
        if (mSkipContinuation) return;  // of a repeated value row
        if (!mLastValues) Fail("a line with no columns (no tab) where a row was expected");
        mLastValues->back().text.append("\n").append(line);
        return;
    }
    mSkipContinuation = false;
    if (!IsValueKind(kind)) mLastValues = nullptr;
    if (kind == "P") return AddDefinition(KOSM::kProtocolType, columns, line);
    if (kind == "SP") return AddDefinition(KOSM::kSocketPropertyType, columns, line);
    if (kind == "PT") return AddDefinition(KOSM::kPacketTypeType, columns, line);
    if (kind == "F") return AddField(columns, line);
    if (IsValueKind(kind) && RepeatsValues(columns[1])) {
        mLastValues = nullptr;
        mSkipContinuation = true;
        return;
    }
    if (kind == "V" || kind == "V64") {
        if (columns.size() < 4) Fail("a value row needs a field, a value and a text");
        return AddValue(columns[1], columns[2], Joined(columns, 3));
    }
    if (kind == "R") {
        if (columns.size() < 5) Fail("a range row needs a field, a low and a high end, and a text");
        return AddValue(columns[1], columns[2], Joined(columns, 4));
    }
    if (kind == "T") {
        if (columns.size() != 4) Fail("a true/false row needs a field and two texts");
        AddValue(columns[1], "1", std::string(columns[2]));
        return AddValue(columns[1], "0", std::string(columns[3]));
    }
    if (kind == "E" || kind == "U") return;
    Fail("unknown row kind '" + std::string(kind) + "'");
}

bool CatalogueLoader::RepeatsValues(std::string_view field) {
    // Value rows of one field come one after another: the table of the last row of this source.
    if (mLastValueTable && field == mLastValueTable->first) return false;
    // A field's value table comes whole from one source: the first that lists it.
    const auto found = mValues.find(std::string(field));
    if (found == mValues.end() || found->second.source == mSourceNumber) return false;
    return Repeated();
}

void CatalogueLoader::AddDefinition(KOSM::VTokenType type,
                                    const std::vector<std::string_view>& columns,
                                    std::string_view line) {
    if (columns.size() < 3) Fail("a definition row needs a name and an abbreviation");
    const std::string_view abbreviation = columns[2];
    if (abbreviation.empty()) Fail("empty abbreviation");
    const std::size_t hash = std::hash<std::string_view>{}(line);
    if (RepeatsDefinition(hash, type, columns)) return;
    CheckFits(abbreviation, abbreviation);
    const int id = mModel.Add(type, {std::string(abbreviation), std::string(columns[1])});
    mDefinitionRows.try_emplace(hash, SeenRow{id, mSourceNumber});
    // The first of equal abbreviations keeps the name. Protocols apart from the other tokens: a
    // protocol's designator may also be a field's (the dump's c15.tone is both).
    (type == KOSM::kProtocolType ? mProtocolIds : mIds).emplace(std::string(abbreviation), id);
    ++(type == KOSM::kProtocolType         ? mCounts.protocols
       : type == KOSM::kSocketPropertyType ? mCounts.socketProperties
                                           : mCounts.packetTypes);
}

void CatalogueLoader::AddField(const std::vector<std::string_view>& columns,
                               std::string_view line) {
    if (columns.size() < 6)
        Fail("a field row needs a name, an abbreviation, a type, a protocol and a base");
    const std::string_view abbreviation = columns[2];
    const std::string_view parent = columns[4];
    if (abbreviation.empty()) Fail("empty abbreviation");
    const std::size_t hash = std::hash<std::string_view>{}(line);
    if (RepeatsDefinition(hash, KOSM::kProtocolFieldType, columns)) return;
    int protocol = -1;
    std::string_view own = abbreviation;
    const auto found = parent.empty() ? mProtocolIds.end() : mProtocolIds.find(std::string(parent));
    if (found != mProtocolIds.end() && abbreviation.size() > parent.size() &&
        abbreviation.substr(0, parent.size()) == parent && abbreviation[parent.size()] == '.') {
        protocol = found->second;
        own = abbreviation.substr(parent.size() + 1);
    } else {
        ++mCounts.unscopedFields;
    }
    CheckFits(own, abbreviation);
    const int id = mModel.Add(KOSM::kProtocolFieldType,
                              {std::string(own), std::string(columns[1]), 0,
                               FieldFormatCode(columns[3], FieldBaseNamed(columns[5])), protocol});
    mIds.emplace(std::string(abbreviation), id);
    mDefinitionRows.try_emplace(hash, SeenRow{id, mSourceNumber});
    ++mCounts.fields;
}

void CatalogueLoader::CheckFits(std::string_view text, std::string_view abbreviation) {
    if (text.size() <= KOSM::kTextCapacity) return;
    mWarnings.push_back(LoadError(mSource, mLine,
                                  "the designator '" + std::string(abbreviation) + "' (" +
                                      std::to_string(abbreviation.size()) +
                                      " bytes) does not fit a native text of " +
                                      std::to_string(KOSM::kTextCapacity) +
                                      " bytes: it is found only as its first bytes")
                            .what());
}

void CatalogueLoader::AddValue(std::string_view field, std::string_view value, std::string text) {
    std::int64_t number = 0;
    if (!ParseNumber(value, number)) Fail("'" + std::string(value) + "' is not a number");
    if (!mLastValueTable || field != mLastValueTable->first) {
        auto [at, added] = mValues.try_emplace(std::string(field), PendingTable{mSourceNumber, {}});
        if (added) mValueFields.push_back(&at->first);
        mLastValueTable = &*at;
    }
    mLastValueTable->second.rows.push_back({number, std::move(text)});
    mLastValues = &mLastValueTable->second.rows;
}

void CatalogueLoader::Finish() {
    for (const std::string* field : mValueFields) {
        const auto pending = mValues.find(*field);
        auto& rows = pending->second.rows;
        const auto found = mIds.find(*field);
        if (found == mIds.end()) {
            mCounts.valuesOfUnknownFields += rows.size();
            mValues.erase(pending);
            continue;
        }
        const KOSM::VTokenFormat format = mModel.Spec(found->second).formatCode;
        std::vector<ValueSpec> table;
        table.reserve(rows.size());
        for (auto& row : rows)
            table.push_back({std::move(row.text), format, ValueBytes(row.number), {}});
        mValues.erase(pending);
        mCounts.values += table.size();
        ++mCounts.valueTables;
        mModel.SetValues(found->second, std::move(table));
    }
    mValueFields.clear();
    mValues.clear();
    mLastValues = nullptr;
    mLastValueTable = nullptr;
    mDefinitionRows = {};
}

int CatalogueLoader::IdOf(std::string_view designator) const {
    const std::string key(designator);
    if (const auto found = mIds.find(key); found != mIds.end()) return found->second;
    const auto found = mProtocolIds.find(key);
    return found == mProtocolIds.end() ? -1 : found->second;
}

}  // namespace memorymodel
