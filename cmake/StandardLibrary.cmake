# Which C++ standard library the library is compiled against, and for libstdc++ which string ABI
# (-D_GLIBCXX_USE_CXX11_ABI): std::string is laid out differently under each, and the library's
# classes hold and return std::string. Sets hdip_standard_library to 1 (libstdc++, C++11 ABI),
# 2 (libstdc++, old ABI), 3 (libc++) or 0 (another library), which ProtocolsVersion.h records so
# that the public headers refuse a host compiled otherwise (contracts/StandardLibraryCheck.h).
#
# The probe compiles with the flags the library's sources get from this directory (the build
# type's, and definitions and options a host set before add_subdirectory), and runs again only
# when those change.
get_directory_property(hdip_probe_definitions COMPILE_DEFINITIONS)
get_directory_property(hdip_probe_options COMPILE_OPTIONS)
set(hdip_probe_flags ${hdip_probe_options})
foreach(definition IN LISTS hdip_probe_definitions)
    list(APPEND hdip_probe_flags "-D${definition}")
endforeach()
if(CMAKE_BUILD_TYPE)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" hdip_probe_type)
    separate_arguments(hdip_probe_type_flags NATIVE_COMMAND "${CMAKE_CXX_FLAGS_${hdip_probe_type}}")
    list(APPEND hdip_probe_flags ${hdip_probe_type_flags})
endif()
set(hdip_probe_key "${CMAKE_CXX_COMPILER}|${CMAKE_CXX_FLAGS}|${hdip_probe_flags}")

if(NOT DEFINED CACHE{HDIP_STANDARD_LIBRARY_PROBED} OR NOT HDIP_STANDARD_LIBRARY_PROBED STREQUAL hdip_probe_key)
    set(hdip_probe_dir ${CMAKE_CURRENT_BINARY_DIR}/standard-library-probe)
    file(WRITE ${hdip_probe_dir}/probe.cpp [=[
#include <version>
#if defined(_LIBCPP_VERSION)
#define HDIP_PROBE_LIBRARY "3"
#elif defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
#define HDIP_PROBE_LIBRARY "1"
#elif defined(__GLIBCXX__)
#define HDIP_PROBE_LIBRARY "2"
#else
#define HDIP_PROBE_LIBRARY "0"
#endif
extern const char hdip_probe_library[] = "INFO:hdip-standard-library[" HDIP_PROBE_LIBRARY "]";
]=])
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    try_compile(hdip_probe_built ${hdip_probe_dir}/build SOURCES ${hdip_probe_dir}/probe.cpp
        COMPILE_DEFINITIONS ${hdip_probe_flags}
        CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON
        COPY_FILE ${hdip_probe_dir}/probe.a
        OUTPUT_VARIABLE hdip_probe_output)
    unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
    set(hdip_probe_result 0)
    if(hdip_probe_built)
        file(STRINGS ${hdip_probe_dir}/probe.a hdip_probe_line REGEX "INFO:hdip-standard-library\\[[0-3]\\]")
        if(hdip_probe_line MATCHES "\\[([0-3])\\]")
            set(hdip_probe_result ${CMAKE_MATCH_1})
        endif()
    endif()
    set(HDIP_STANDARD_LIBRARY ${hdip_probe_result} CACHE INTERNAL "The C++ standard library the library is built against")
    set(HDIP_STANDARD_LIBRARY_PROBED "${hdip_probe_key}" CACHE INTERNAL "The flags it was probed with")
endif()
set(hdip_standard_library ${HDIP_STANDARD_LIBRARY})
