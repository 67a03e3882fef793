// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark and is therefore GPL-2.0-or-later, as is every
// program built with it (see LICENSE-NOTE.md). The rest of the project is MIT.
//
// DisplayFilterCompiler: libwireshark's own display-filter compiler (dfilter_compile2), in
// process: whether it takes a filter, and where and why it refuses one.
//
//   auto& model = registrymodel::RegistryModel::Open();
//   registrymodel::DisplayFilterCompiler compiler(model);
//   const auto verdict = compiler.Compile("tcp.prot == 80");
//   // verdict.accepted == false, verdict.begin == 0, verdict.length == 8,
//   // verdict.message == "\"tcp.prot\" is neither a field nor a protocol name."
//
// Name resolution. Making a compiler turns off every kind of name resolution of libwireshark
// for the rest of the process (disable_name_resolution): the compiler would otherwise look the
// host names of address literals up (ip.dst eq www.mit.edu) through the system's resolver, which
// makes its answer depend on the network. So a host name is refused as no address, as in
// tshark -n.
//
// Ownership and lifetime: borrows the process's open model (libwireshark set up), which must stay
// open while the compiler is used. Results own their text.
//
// Threading: libwireshark is not thread-safe; one thread at a time, as for the model.
//
// Failures: a refused filter is an answer, not a failure. A filter holding a NUL byte is read up
// to it, as the C call reads it. std::bad_alloc propagates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace registrymodel {

class RegistryModel;

class DisplayFilterCompiler {
  public:
    struct Verdict {
        bool accepted = false;
        // Refused: the byte span the compiler names (length 0 when it names none; begin is then
        // the filter's length when it names no place at all) and its message.
        std::size_t begin = 0;
        std::size_t length = 0;
        bool located = false;  // whether the compiler named a place
        std::string message;
    };

    explicit DisplayFilterCompiler(RegistryModel& model);

    Verdict Compile(std::string_view filter) const;
};

}  // namespace registrymodel
