// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// libwireshark's compiler as the filter comparison reads it: the verdict, the place and the
// message, and no name resolution.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "DisplayFilterCompiler.h"
#include "RegistryModel.h"

namespace {

using registrymodel::DisplayFilterCompiler;
using registrymodel::RegistryModel;

struct Case {
    std::string_view filter;
    bool accepted;
    bool located;
    std::size_t begin;
    std::size_t length;
    const char* message;  // a part of it
};

TEST(DisplayFilterCompiler, GivesTheVerdictPlaceAndMessage) {
    const DisplayFilterCompiler compiler(RegistryModel::Open());
    const Case cases[] = {
        {"", true, false, 0, 0, ""},
        {"tcp.port == 80 && ip.proto == TCP", true, false, 0, 0, ""},
        {"tcp.prot == 80", false, true, 0, 8, "not tcp.prot"},
        {"tcp.port == foo", false, true, 12, 3, "\"foo\" is not a valid number"},
        // No place: the end of the text.
        {"tcp.port ==", false, false, 11, 0, "Unexpected end of filter expression"},
        // Host names are not looked up: refused at once, whatever the network.
        {"ip.dst eq www.mit.edu", false, true, 10, 11, "not a valid hostname"},
        {"ip.addr == localhost", false, true, 11, 9, "not a valid hostname"},
        // The C call reads up to a NUL.
        {std::string_view("tcp\0garbage(", 12), true, false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const auto verdict = compiler.Compile(c.filter);
        EXPECT_EQ(verdict.accepted, c.accepted) << c.filter << ": " << verdict.message;
        EXPECT_EQ(verdict.located, c.located) << c.filter;
        EXPECT_EQ(verdict.begin, c.begin) << c.filter;
        EXPECT_EQ(verdict.length, c.length) << c.filter;
        EXPECT_NE(verdict.message.find(c.message), std::string::npos)
            << c.filter << ": " << verdict.message;
    }
}

}  // namespace
