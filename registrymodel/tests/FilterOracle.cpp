// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// hdip_filter_oracle: libwireshark's display-filter compiler over filters read from stdin, one a
// line, for checking a filter analysis against it by hand or by script.
//
//   hdip_filter_oracle < filters.txt
//   accepted	begin	length	message
//   1	0	0
//   0	0	8	"tcp.prot" is neither a field nor a protocol name.
//
// One line a filter, after a header line: 1 or 0, the byte span the compiler names (for a filter
// it refuses; -1 and 0 when it names none), and its message with tab, newline, carriage return
// and backslash printed as \t, \n, \r and \\. A line's trailing carriage return is kept, as part
// of the filter. `--cases [SEED [COUNT]]` prints the generated cases instead (see
// FilterCases.h). Name resolution is off (see DisplayFilterCompiler.h); the registry is
// hermetic (see RegistryModel.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "CaseTable.h"
#include "DisplayFilterCompiler.h"
#include "FilterCases.h"
#include "RegistryModel.h"

int main(int argc, char** argv) {
    using registrymodel::DisplayFilterCompiler;
    // A plugin of the installed package (wimaxasncp) closes the standard input while the registry
    // is set up: the filters are read from a copy of it made before.
    const int input = dup(STDIN_FILENO);
    std::FILE* filters = input >= 0 ? fdopen(input, "r") : nullptr;
    // The compiler's scanner echoes what it cannot match (a filter's trailing backslash) to the
    // standard output: the table goes to a copy of it, and the standard output to /dev/null.
    std::fflush(stdout);
    const int output = dup(STDOUT_FILENO);
    std::FILE* table = output >= 0 ? fdopen(output, "w") : nullptr;
    if (!filters || !table || !std::freopen("/dev/null", "w", stdout)) {
        std::perror("hdip_filter_oracle: standard input or output");
        return 3;
    }
    auto& model = registrymodel::RegistryModel::Open();
    const DisplayFilterCompiler compiler(model);
    if (argc >= 2 && std::string(argv[1]) == "--cases") {
        const unsigned long seed = argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : 1;
        const unsigned long count = argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 0;
        const auto cases = registrytest::GenerateFilterCases(seed, count);
        std::ostringstream text;
        registrytest::WriteCaseTable(text, cases, compiler);
        const std::string written = text.str();
        std::fclose(filters);
        const bool done = std::fwrite(written.data(), 1, written.size(), table) == written.size();
        return std::fclose(table) == 0 && done ? 0 : 4;
    }
    if (argc >= 2) {
        std::fputs(
            "usage: hdip_filter_oracle < filters  |  hdip_filter_oracle --cases [SEED [COUNT]]\n",
            stderr);
        return 1;
    }
    std::fputs("accepted\tbegin\tlength\tmessage\n", table);
    char* read = nullptr;
    std::size_t capacity = 0;
    for (ssize_t size; (size = getline(&read, &capacity, filters)) >= 0;) {
        std::string line(read, static_cast<std::size_t>(size));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        const auto verdict = compiler.Compile(line);
        const std::string row =
            verdict.accepted ? std::string("1\t0\t0\t\n")
                             : "0\t" + (verdict.located ? std::to_string(verdict.begin) : "-1") +
                                   '\t' + std::to_string(verdict.length) + '\t' +
                                   registrytest::Escaped(verdict.message) + '\n';
        std::fputs(row.c_str(), table);
    }
    std::free(read);
    std::fclose(filters);
    return std::fclose(table) == 0 ? 0 : 4;
}
