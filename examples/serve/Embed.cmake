# Writes OUTPUT, a C++ source that defines FindPageFile (PageFiles.h) over the page's files:
# cmake -DOUTPUT=... -DPAGE_DIR=... -P Embed.cmake
set(files "index.html|/|text/html"
          "page.css|/page.css|text/css"
          "page.js|/page.js|text/javascript")
set(bodies "")
set(entries "")
set(n 0)
foreach(file IN LISTS files)
    string(REPLACE "|" ";" parts "${file}")
    list(GET parts 0 name)
    list(GET parts 1 path)
    list(GET parts 2 type)
    file(READ "${PAGE_DIR}/${name}" hex HEX)
    string(LENGTH "${hex}" length)
    # Lines of 32 bytes, each byte a hexadecimal escape.
    string(REPEAT "[0-9a-f]" 64 line)
    string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    string(REGEX REPLACE "([^\n]+)\n?" "    \"\\1\"\n" lines "${escaped}")
    math(EXPR size "${length} / 2")
    string(APPEND bodies "constexpr char kBody${n}[] =\n${lines}    \"\";\n")
    string(APPEND entries "    {\"${path}\", \"${type}; charset=utf-8\", {kBody${n}, ${size}}},\n")
    math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from examples/serve/page/ by Embed.cmake: do not edit.
#include \"PageFiles.h\"

namespace tokencat::serve {

namespace {

${bodies}
constexpr PageFile kFiles[] = {
${entries}};

}  // namespace

const PageFile* FindPageFile(std::string_view path) noexcept {
    for (const PageFile& file : kFiles)
        if (file.path == path) return &file;
    return nullptr;
}

}  // namespace tokencat::serve
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
