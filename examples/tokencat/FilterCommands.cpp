// check: a display filter analysed against the catalogue (the library's FilterAnalyzer), as the
// analyser's compiler would judge it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Commands.h"
#include "Table.h"
#include "filter/FilterAnalyzer.h"
#include "filter/FilterText.h"

namespace tokencat {

namespace {

using Halvik::Dorrant::IP::FilterAnalyzer;

using Halvik::Dorrant::IP::VerdictName;

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The characters (not bytes: a UTF-8 sequence is one) of text[from, to).
std::size_t Columns(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t columns = 0;
    for (std::size_t i = from; i < to && i < text.size(); ++i)
        columns += !IsContinuationByte(text[i]);
    return columns;
}

// The message, then the filter and a caret line under the error's span, each indented by four
// spaces, as the analyser's compiler prints them: "^~~~" under a span, a lone "^" where the span
// is empty (the end of an incomplete filter). Tabs and line ends of the filter print as spaces
// so that the carets stay under their bytes.
void PrintError(std::ostream& err, std::string_view filter, const FilterAnalyzer::Error& error) {
    err << "tokencat: " << error.message << "\n    ";
    for (const char c : filter) err << (c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
    const std::size_t begin = std::min(error.begin, filter.size());
    const std::size_t width = Columns(filter, begin, begin + error.length);
    err << "\n    " << std::string(Columns(filter, 0, begin), ' ') << '^'
        << std::string(width > 1 ? width - 1 : 0, '~') << '\n';
}

std::vector<std::string> Row(const FilterAnalyzer::Analysis& analysis) {
    if (analysis.verdict == FilterAnalyzer::Verdict::Valid) return {"valid"};
    return {std::string(VerdictName(analysis.verdict)), std::to_string(analysis.error.begin),
            std::to_string(analysis.error.length), analysis.error.message};
}

// The standard input's lines, read from its descriptor afresh: libwireshark's set-up may have
// closed the C library's stdin (and std::cin with it), though the descriptor is kept (Live.h).
class InputLines {
  public:
    InputLines() {
        const int descriptor = dup(STDIN_FILENO);
        if (descriptor >= 0 && !(mFile = fdopen(descriptor, "r"))) close(descriptor);
    }
    ~InputLines() {
        std::free(mBuffer);
        if (mFile) std::fclose(mFile);
    }
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;

    // The next line without its line end (nor a CR before it), or false at the end.
    bool Next(std::string& line) {
        if (!mFile) return false;
        const ssize_t size = getline(&mBuffer, &mCapacity, mFile);
        if (size < 0) return false;
        line.assign(mBuffer, static_cast<std::size_t>(size));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

  private:
    std::FILE* mFile = nullptr;
    char* mBuffer = nullptr;
    std::size_t mCapacity = 0;
};

// Filters from the standard input, one a line; a row each.
int CheckEach(Context& context) {
    const FilterAnalyzer& analyzer = context.Analyzer();
    Table table({"verdict", "start", "length", "message"});
    const bool tsv = context.Parsed().tsv;
    if (tsv) table.Print(context.Out(), true);
    InputLines input;
    std::string line;
    while (input.Next(line)) {
        const auto row = Row(analyzer.Analyze(line));
        if (!tsv) {
            table.Add(row);
            continue;
        }
        // One line a filter, as soon as it is read: a script may ask one filter at a time.
        Table one({"verdict", "start", "length", "message"});
        one.Add(row);
        one.PrintRows(context.Out());
        context.Out().flush();
        if (context.WriteError() != 0) return kOk;  // main reports it
    }
    if (!tsv) context.Print(table);
    return kOk;
}

}  // namespace

int RunCheck(Context& context, const CommandArguments& arguments) {
    if (arguments.empty()) return CheckEach(context);
    std::string filter;
    for (const auto& word : arguments) filter += (filter.empty() ? "" : " ") + word;
    const auto analysis = context.Analyzer().Analyze(filter);
    const bool valid = analysis.verdict == FilterAnalyzer::Verdict::Valid;
    if (context.Parsed().tsv) {
        // For a script: the row the standard input's lines get, and the exit code.
        Table table({"verdict", "start", "length", "message"});
        table.Add(Row(analysis));
        context.Print(table);
        return valid ? kOk : kNotValid;
    }
    if (valid) {
        context.Out() << "valid\n";
        return kOk;
    }
    PrintError(context.Err(), filter, analysis.error);
    return kNotValid;
}

}  // namespace tokencat
