// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
#include "Dump.h"

#include <epan/proto.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace registrytest {

// Runs tshark as a child process and turns its tab-separated field dump into rows held for the
// life of the process. Abbreviations can also be looked up in this process's own registry, where
// the fields that share one are linked in a chain. RunTshark throws when a run fails, so the
// output of a failed run is not parsed.
bool HaveTshark() {
    return std::string_view(HDIP_TSHARK).size() > 0;
}

std::string RunTshark(const std::string& what) {
    const std::string command = std::string("'") + HDIP_TSHARK + "' -G " + what + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    char chunk[1 << 16];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;)
        out.append(chunk, got);
    // release() hands the pipe over, so that pclose runs once and its status can be tested; the
    // deleter serves the way out by an exception.
    if (pclose(pipe.release()) != 0) throw std::runtime_error(command + " failed");
    return out;
}

namespace {

std::vector<std::string_view> Columns(std::string_view line) {
    std::vector<std::string_view> columns;
    for (;;) {
        const auto tab = line.find('\t');
        columns.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return columns;
        line.remove_prefix(tab + 1);
    }
}

FieldsDump ReadFields() {
    FieldsDump dump;
    dump.text = RunTshark("fields");
    std::string_view rest = dump.text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto columns = Columns(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Other row types and rows with too few columns are skipped. Columns gives at least one
        // column even for an empty line, so columns[0] exists.
        if (columns[0] == "P" && columns.size() >= 3) {
            dump.protocols.push_back(
                {std::string(columns[1]), std::string(columns[2]), {}, {}, {}});
        } else if (columns[0] == "F" && columns.size() >= 6) {
            dump.fields.push_back({std::string(columns[1]), std::string(columns[2]),
                                   std::string(columns[3]), std::string(columns[4]),
                                   std::string(columns[5])});
        }
    }
    return dump;
}

}  // namespace

const FieldsDump& Fields() {
    static const FieldsDump dump = ReadFields();
    return dump;
}

bool IsSharedAbbreviation(const std::string& abbreviation) {
    const header_field_info* field = proto_registrar_get_byname(abbreviation.c_str());
    return field && (field->same_name_prev_id != -1 || field->same_name_next != nullptr);
}

std::vector<std::string> NamesOf(const std::string& abbreviation) {
    std::vector<std::string> names;
    const header_field_info* field = proto_registrar_get_byname(abbreviation.c_str());
    // The lookup may land in the middle of a chain, so go back to its first field before listing
    // forward.
    while (field && field->same_name_prev_id != -1)
        field = proto_registrar_get_nth(static_cast<guint>(field->same_name_prev_id));
    for (; field; field = field->same_name_next) names.emplace_back(field->name ? field->name : "");
    return names;
}

}  // namespace registrytest
