// PageFiles: the files of serve's page (its HTML, CSS and JavaScript), compiled into the binary
// from examples/serve/page/ at build time (Embed.cmake writes PageFiles.cpp).
#pragma once

#include <string_view>

namespace tokencat::serve {

struct PageFile {
    std::string_view path;  // "/" for the page itself
    std::string_view contentType;
    std::string_view body;
};

// The file served at path, or null. The file lives as long as the program.
const PageFile* FindPageFile(std::string_view path) noexcept;

}  // namespace tokencat::serve
