#include "CatalogueLoader.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>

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
    // Three bytes is the least, a quoted single character; the size test also keeps a lone quote
    // from passing as both ends.
    if (text.size() < 3 || text.front() != '\'' || text.back() != '\'') return false;
    const std::string_view inner = text.substr(1, text.size() - 2);
    // A single byte stands for itself, a backslash included. The cast keeps bytes from 0x80 up
    // positive where char is signed.
    if (inner.size() == 1) {
        out = static_cast<unsigned char>(inner[0]);
        return true;
    }
    if (inner.size() < 2 || inner[0] != '\\') return false;
    // '\x15' leaves the digits "15" read in base 16, giving 21; '\101' leaves "101" read in base
    // 8, giving 65.
    const bool hex = inner[1] == 'x';
    const std::string_view digits = inner.substr(hex ? 2 : 1);
    unsigned value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 8);
    // from_chars stops quietly at the first character that is no digit, so end must be compared
    // too: '\08' would otherwise read as 0. '\777' is 511, more than a byte, and is refused.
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
    // With more than two characters required, a bare "0x" stays decimal and fails below at its
    // 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // Read as unsigned, so that all 64 bits can be used and a second minus sign, as in "--5", is
    // refused by from_chars.
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return false;
    // A negative number may reach 2^63 in magnitude, the size of INT64_MIN. A positive one may use
    // all 64 bits and wraps in the cast: 0xFFFFFFFFFFFFFFFB gives -5, the same as "-5".
    if (negative && magnitude > std::uint64_t{1} << 63) return false;
    out =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// The line from column on: a value's text may hold tabs.
std::string_view Rest(std::string_view line, std::string_view column) {
    return line.substr(static_cast<std::size_t>(column.data() - line.data()));
}

// Splits line into columns at its tabs.
void Split(std::string_view line, std::vector<std::string_view>& columns) {
    columns.clear();
    for (;;) {
        const auto tab = line.find('\t');
        columns.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
}

// The value table of field from the runs of its rows, which the loader has read and checked.
std::vector<ValueSpec> ReadTable(std::string_view field, const CatalogueRows::ValueTable& rows,
                                 KOSM::VTokenFormat format) {
    std::vector<ValueSpec> table;
    table.reserve(rows.count);
    std::vector<std::string_view> columns;
    const auto add = [&](std::string_view value, std::string_view text) {
        std::int64_t number = 0;
        ParseNumber(value, number);
        table.push_back({std::string(text), format, ValueBytes(number), {}});
    };
    for (std::string_view run : rows.runs) {
        bool taking = false;  // the last row was one of this field's: a line may continue it
        while (!run.empty()) {
            const auto end = run.find('\n');
            std::string_view line = run.substr(0, end);
            run.remove_prefix(end == std::string_view::npos ? run.size() : end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty()) continue;
            Split(line, columns);
            if (columns.size() == 1) {
                if (taking) table.back().designator->append("\n").append(line);
                continue;
            }
            taking = IsValueKind(columns[0]) && columns[1] == field;
            if (!taking) continue;
            if (columns[0] == "T") {
                add("1", columns[2]);
                add("0", columns[3]);
            } else {
                add(columns[2], Rest(line, columns[columns[0] == "R" ? 4 : 3]));
            }
        }
    }
    return table;
}

}  // namespace

namespace {

std::uint32_t HashOf(std::string_view text) noexcept {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
}

}  // namespace

std::size_t CatalogueRows::Tokens::Slot(std::string_view designator,
                                        std::uint32_t hash) const noexcept {
    // Linear probing from the hash; the slot of designator, or the empty one where it would go.
    const std::size_t mask = mSlots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = mSlots[at];
        if (slot == 0) return at;
        if (static_cast<std::uint32_t>(slot) == hash &&
            mEntries[static_cast<std::size_t>(slot >> 32) - 1].first == designator)
            return at;
    }
}

std::size_t CatalogueRows::Tokens::Number(std::string_view designator) const noexcept {
    if (mSlots.empty()) return 0;
    return static_cast<std::size_t>(mSlots[Slot(designator, HashOf(designator))] >> 32);
}

CatalogueRows::Entry* CatalogueRows::Tokens::find(std::string_view designator) noexcept {
    const std::size_t number = Number(designator);
    return number == 0 ? nullptr : &mEntries[number - 1];
}

const CatalogueRows::Entry* CatalogueRows::Tokens::find(
    std::string_view designator) const noexcept {
    const std::size_t number = Number(designator);
    return number == 0 ? nullptr : &mEntries[number - 1];
}

CatalogueRows::Entry& CatalogueRows::Tokens::try_emplace(std::string_view designator) {
    if (2 * (mEntries.size() + 1) > mSlots.size()) Grow(2 * (mEntries.size() + 1));
    const std::uint32_t hash = HashOf(designator);
    std::uint64_t& slot = mSlots[Slot(designator, hash)];
    if (slot != 0) return mEntries[static_cast<std::size_t>(slot >> 32) - 1];
    mEntries.emplace_back(designator, Token{});
    slot = (static_cast<std::uint64_t>(mEntries.size()) << 32) | hash;
    return mEntries.back();
}

void CatalogueRows::Tokens::reserve(std::size_t count) {
    if (2 * count > mSlots.size()) Grow(2 * count);
}

void CatalogueRows::Tokens::Grow(std::size_t capacity) {
    std::size_t size = 16;
    while (size < capacity) size *= 2;
    std::vector<std::uint64_t> slots(size, 0);
    const std::size_t mask = size - 1;
    for (const std::uint64_t slot : mSlots) {
        if (slot == 0) continue;
        std::size_t at = static_cast<std::uint32_t>(slot) & mask;
        while (slots[at] != 0) at = (at + 1) & mask;
        slots[at] = slot;
    }
    mSlots = std::move(slots);
}

// The base class is initialised first, so the message is built before source and reason are moved
// from. A line of 0 leaves the number out, as for a source with no lines at all.
LoadError::LoadError(std::string source, std::size_t line, std::string reason)
    : std::runtime_error(source + (line ? ":" + std::to_string(line) : "") + ": " + reason),
      mSource(std::move(source)),
      mLine(line),
      mReason(std::move(reason)) {}

void CatalogueLoader::Fail(std::string reason) const {
    throw LoadError(mSource, mLine, std::move(reason));
}

void CatalogueLoader::Load(std::istream& in, std::string_view source) {
    // The whole source at once, read straight into its string where the stream tells its size,
    // then its lines in place: no copy or allocation a line.
    std::string text;
    if (const auto at = in.tellg(); at >= 0 && in.seekg(0, std::ios::end)) {
        const auto end = in.tellg();
        in.seekg(at);
        if (end > at) {
            text.resize(static_cast<std::size_t>(end - at));
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            text.resize(static_cast<std::size_t>(in.gcount()));
        }
    }
    in.clear(in.rdstate() & std::ios::badbit);
    // The rest (or all of a stream of no size): in chunks.
    std::array<char, 1 << 16> chunk;
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        mSource = std::string(source);
        mLine = 0;
        Fail("read error");
    }
    LoadKept(mModel.Keep(std::move(text)), source);
}

void CatalogueLoader::Load(std::string_view text, std::string_view source) {
    LoadKept(mModel.Keep(std::string(text)), source);
}

void CatalogueLoader::LoadKept(std::string_view text, std::string_view source) {
    mSource = std::string(source);
    mLine = 0;
    mTakingValues = false;
    mRunOpen = false;
    mLastValueTable = nullptr;
    mFound = nullptr;
    mSkipContinuation = false;
    ++mSourceNumber;
    mRepeated = 0;
    mFirstRepeated = 0;
    mEarlierRows = mAddedRows.size();
    ReserveFor(text);
    std::vector<std::string_view> columns;
    std::size_t rows = 0;
    // The first NUL byte, looked for once: the row that holds it is refused when its turn comes.
    const std::size_t nul = text.find('\0');
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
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
        if (nul < end)
            Fail("a NUL byte at byte " + std::to_string(nul - start + 1) + " of the row");
        ++rows;
        if (TakeValue(line)) continue;
        Split(line, columns);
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

void CatalogueLoader::ReserveFor(std::string_view text) {
    // The definition rows of a source, guessed from its first lines, so that the tables of
    // designators grow once rather than again and again.
    const std::string_view sample = text.substr(0, 1 << 16);
    std::size_t definitions = 0;
    for (std::size_t at = 0; at < sample.size();) {
        const std::size_t end = sample.find('\n', at);
        const std::string_view kind = sample.substr(at, sample.find('\t', at) - at);
        definitions += kind == "F" || kind == "SP" || kind == "PT";
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    if (definitions == 0) return;
    const std::size_t rows = text.size() / sample.size() * definitions;
    mRows->tokens.reserve(mRows->tokens.size() + rows + rows / 8);
    mAddedRows.reserve(mAddedRows.size() + rows + rows / 8);
}

// Returns true so that the callers can count a repeat and report it in one statement. Lines are
// numbered from 1, so 0 means that no repeat has been met in this source.
bool CatalogueLoader::Repeated() {
    ++mRepeated;
    ++mCounts.repeatedRows;
    if (mFirstRepeated == 0) mFirstRepeated = mLine;
    return true;
}

bool CatalogueLoader::RepeatsDefinition(std::string_view line, KOSM::VTokenType type,
                                        const std::vector<std::string_view>& columns) {
    // The rows of the earlier sources by their hash, indexed when a later source has definition
    // rows (a dump of values after one of fields has none).
    if (mEarlierRows == 0) return false;
    for (; mIndexedRows < mEarlierRows; ++mIndexedRows) {
        const AddedRow& row = mAddedRows[mIndexedRows];
        mDefinitionRows.try_emplace(std::hash<std::string_view>{}(row.line),
                                    SeenRow{row.id, row.source});
    }
    const auto at = mDefinitionRows.find(std::hash<std::string_view>{}(line));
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
        if (!mTakingValues) Fail("a line with no columns (no tab) where a row was expected");
        // The run of the row it continues ends with it.
        auto& run = mLastValueTable->second.values->runs.back();
        run = std::string_view(run.data(),
                               static_cast<std::size_t>(line.data() + line.size() - run.data()));
        return;
    }
    mSkipContinuation = false;
    const bool value = IsValueKind(kind);
    if (!value) mTakingValues = false;
    if (kind == "P") return AddDefinition(KOSM::kProtocolType, columns, line);
    if (kind == "SP") return AddDefinition(KOSM::kSocketPropertyType, columns, line);
    if (kind == "PT") return AddDefinition(KOSM::kPacketTypeType, columns, line);
    if (kind == "F") return AddField(columns, line);
    if (value) {
        if (RepeatsValues(columns[1])) return;
        std::size_t count = 1;
        if (kind == "V" || kind == "V64") {
            if (columns.size() < 4) Fail("a value row needs a field, a value and a text");
            CheckNumber(columns[2]);
        } else if (kind == "R") {
            if (columns.size() < 5)
                Fail("a range row needs a field, a low and a high end, and a text");
            CheckNumber(columns[2]);
        } else {
            if (columns.size() != 4) Fail("a true/false row needs a field and two texts");
            count = 2;
        }
        return AddValueRow(columns[1], line, count);
    }
    if (kind == "E" || kind == "U") return;
    Fail("unknown row kind '" + std::string(kind) + "'");
}

bool CatalogueLoader::TakeValue(std::string_view line) {
    // What Take does with a V or V64 row of at least four columns, without splitting all of them
    // (its text may hold more): most rows of a dump are such.
    std::size_t from = 0;
    if (line.size() > 2 && line[0] == 'V' && line[1] == '\t')
        from = 2;
    else if (line.size() > 4 && line.compare(0, 4, "V64\t") == 0)
        from = 4;
    else
        return false;
    const std::size_t field = line.find('\t', from);
    if (field == std::string_view::npos) return false;
    const std::size_t value = line.find('\t', field + 1);
    if (value == std::string_view::npos) return false;
    mSkipContinuation = false;
    const std::string_view name = line.substr(from, field - from);
    if (RepeatsValues(name)) return true;
    CheckNumber(line.substr(field + 1, value - field - 1));
    AddValueRow(name, line, 1);
    return true;
}

bool CatalogueLoader::RepeatsValues(std::string_view field) {
    // Value rows of one field come one after another: the table of the last row of this source.
    if (mLastValueTable && field == mLastValueTable->first) return false;
    // A value row of another field ends the run of the last one's.
    mRunOpen = false;
    // A field's value table comes whole from one source: the first that lists it.
    mFound = mRows->tokens.find(field);
    const auto* table = mFound ? mFound->second.values : nullptr;
    if (!table || table->source == mSourceNumber) return false;
    mTakingValues = false;
    mSkipContinuation = true;
    return Repeated();
}

void CatalogueLoader::AddValueRow(std::string_view field, std::string_view line,
                                  std::size_t count) {
    if (!mLastValueTable || field != mLastValueTable->first) {
        TokenEntry* token = mFound ? mFound : &mRows->tokens.try_emplace(field);
        if (!token->second.values) {
            token->second.values =
                &mRows->values.emplace_back(CatalogueRows::ValueTable{mSourceNumber, 0, {}});
            mValueFields.push_back(token);
        }
        mLastValueTable = token;
    }
    auto& table = *mLastValueTable->second.values;
    if (mRunOpen) {
        table.runs.back() = std::string_view(
            table.runs.back().data(),
            static_cast<std::size_t>(line.data() + line.size() - table.runs.back().data()));
    } else {
        table.runs.push_back(line);
        mRunOpen = true;
    }
    table.count += count;
    mTakingValues = true;
}

void CatalogueLoader::AddDefinition(KOSM::VTokenType type,
                                    const std::vector<std::string_view>& columns,
                                    std::string_view line) {
    if (columns.size() < 3) Fail("a definition row needs a name and an abbreviation");
    const std::string_view abbreviation = columns[2];
    if (abbreviation.empty()) Fail("empty abbreviation");
    if (RepeatsDefinition(line, type, columns)) return;
    CheckFits(abbreviation, abbreviation);
    const int id = mModel.AddKept(type, abbreviation, columns[1]);
    mAddedRows.push_back({line, id, mSourceNumber});
    // The first of equal abbreviations keeps the name. Protocols apart from the other tokens: a
    // protocol's designator may also be a field's (the dump's c15.tone is both).
    if (type == KOSM::kProtocolType)
        mRows->protocols.try_emplace(abbreviation, id);
    else
        AddToken(abbreviation, id);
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
    if (RepeatsDefinition(line, KOSM::kProtocolFieldType, columns)) {
        // Its row is the designator's last all the same.
        if (auto* seen = mRows->tokens.find(abbreviation)) seen->second.fieldRow = line;
        return;
    }
    int protocol = -1;
    std::string_view own = abbreviation;
    const auto found = parent.empty() ? mRows->protocols.end() : mRows->protocols.find(parent);
    if (found != mRows->protocols.end() && abbreviation.size() > parent.size() &&
        abbreviation.substr(0, parent.size()) == parent && abbreviation[parent.size()] == '.') {
        protocol = found->second;
        own = abbreviation.substr(parent.size() + 1);
    } else {
        ++mCounts.unscopedFields;
    }
    CheckFits(own, abbreviation);
    const int id =
        mModel.AddKept(KOSM::kProtocolFieldType, own, columns[1],
                       FieldFormatCode(columns[3], FieldBaseNamed(columns[5])), protocol);
    AddToken(abbreviation, id).fieldRow = line;
    mAddedRows.push_back({line, id, mSourceNumber});
    ++mCounts.fields;
}

CatalogueRows::Token& CatalogueLoader::AddToken(std::string_view designator, int id) {
    // The first definition of a designator is the one found under it.
    auto& token = mRows->tokens.try_emplace(designator).second;
    if (token.id < 0) token.id = id;
    return token;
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

void CatalogueLoader::CheckNumber(std::string_view value) const {
    std::int64_t number = 0;
    if (!ParseNumber(value, number)) Fail("'" + std::string(value) + "' is not a number");
}

void CatalogueLoader::Finish() {
    mModel.Keep(mRows, {});
    for (const TokenEntry* token : mValueFields) {
        const auto& table = *token->second.values;
        const int id = token->second.id;
        if (id < 0) {
            mCounts.valuesOfUnknownFields += table.count;
            continue;
        }
        mCounts.values += table.count;
        ++mCounts.valueTables;
        // Read from the kept text when first asked for (the model keeps the rows).
        mModel.SetValues(id, [token, format = mModel.FormatOf(id)] {
            return ReadTable(token->first, *token->second.values, format);
        });
    }
    mValueFields.clear();
    mLastValueTable = nullptr;
    mFound = nullptr;
    mTakingValues = false;
    mRunOpen = false;
    mDefinitionRows = {};
    mAddedRows = {};
    mEarlierRows = 0;
    mIndexedRows = 0;
}

int CatalogueLoader::IdOf(std::string_view designator) const {
    if (const auto* found = mRows->tokens.find(designator); found && found->second.id >= 0)
        return found->second.id;
    const auto found = mRows->protocols.find(designator);
    return found == mRows->protocols.end() ? -1 : found->second;
}

}  // namespace memorymodel
