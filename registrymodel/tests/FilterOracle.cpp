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
#include <iostream>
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
    if (!filters) {
        std::perror("hdip_filter_oracle: standard input");
        return 3;
    }
    std::ios::sync_with_stdio(false);
    auto& model = registrymodel::RegistryModel::Open();
    const DisplayFilterCompiler compiler(model);
    if (argc >= 2 && std::string(argv[1]) == "--cases") {
        const unsigned long seed = argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : 1;
        const unsigned long count = argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 0;
        const auto cases = registrytest::GenerateFilterCases(seed, count);
        registrytest::WriteCaseTable(std::cout, cases, compiler);
        std::fclose(filters);
        return std::cout.flush() ? 0 : 4;
    }
    if (argc >= 2) {
        std::cerr << "usage: hdip_filter_oracle < filters  |  hdip_filter_oracle --cases [SEED [COUNT]]\n";
        return 1;
    }
    std::cout << "accepted\tbegin\tlength\tmessage\n";
    char* read = nullptr;
    std::size_t capacity = 0;
    for (ssize_t size; (size = getline(&read, &capacity, filters)) >= 0;) {
        std::string line(read, static_cast<std::size_t>(size));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        const auto verdict = compiler.Compile(line);
        if (verdict.accepted) {
            std::cout << "1\t0\t0\t\n";
        } else {
            std::cout << "0\t" << (verdict.located ? std::to_string(verdict.begin) : "-1") << '\t'
                      << verdict.length << '\t' << registrytest::Escaped(verdict.message) << '\n';
        }
    }
    std::free(read);
    std::fclose(filters);
    return std::cout.flush() ? 0 : 4;
}
