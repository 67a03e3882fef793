// Refuses, at compile time, a translation unit whose C++ standard library lays out std::string
// otherwise than the one the library was built against: the library's classes hold std::string
// and hand out references to it, so a host built against another layout would link and then read
// garbage (typically ending in std::bad_alloc). contracts/host/ITokenDefinition.h and
// contracts/host/TokenFormat.h include it, and through them every public header of a class that
// holds or returns a std::string; the native interfaces, the sequence protocol, TokenType and
// DesignatorMap hold none and leave it out, so that a native model's own files may use either ABI.
//
// The case met in practice: libstdc++'s old string ABI (-D_GLIBCXX_USE_CXX11_ABI=0) in a host,
// beside a library built with the default, C++11 one. A standard library this header does not
// know, on either side, is not refused; nor is anything when the two agree.
#pragma once

#include <version>

#include "ProtocolsVersion.h"

// The host's side, as a macro: the preprocessor compares it below, before any C++ is read.
// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#if defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
#define HDIP_PROTOCOLS_HOST_STANDARD_LIBRARY 1
#elif defined(__GLIBCXX__)
#define HDIP_PROTOCOLS_HOST_STANDARD_LIBRARY 2
#elif defined(_LIBCPP_VERSION)
#define HDIP_PROTOCOLS_HOST_STANDARD_LIBRARY 3
#else
#define HDIP_PROTOCOLS_HOST_STANDARD_LIBRARY 0
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)

#if HDIP_PROTOCOLS_STANDARD_LIBRARY != 0 && HDIP_PROTOCOLS_HOST_STANDARD_LIBRARY != 0 && \
    HDIP_PROTOCOLS_STANDARD_LIBRARY != HDIP_PROTOCOLS_HOST_STANDARD_LIBRARY
#if HDIP_PROTOCOLS_STANDARD_LIBRARY == 1 && HDIP_PROTOCOLS_HOST_STANDARD_LIBRARY == 2
#error \
    "Halvik.Dorrant.IP.Protocols was built with libstdc++'s C++11 string ABI, but this file is compiled with the old one (-D_GLIBCXX_USE_CXX11_ABI=0): std::string would differ on the two sides. Compile the host with the default ABI, or build the library with -D_GLIBCXX_USE_CXX11_ABI=0 too."
#elif HDIP_PROTOCOLS_STANDARD_LIBRARY == 2 && HDIP_PROTOCOLS_HOST_STANDARD_LIBRARY == 1
#error \
    "Halvik.Dorrant.IP.Protocols was built with libstdc++'s old string ABI (-D_GLIBCXX_USE_CXX11_ABI=0), but this file is compiled with the C++11 one: std::string would differ on the two sides. Compile the host with -D_GLIBCXX_USE_CXX11_ABI=0 too, or rebuild the library with the default ABI."
#else
#error \
    "Halvik.Dorrant.IP.Protocols was built against another C++ standard library (libstdc++ or libc++) than this file is compiled with: std::string would differ on the two sides. Build the library and the host against the same one."
#endif
#endif
