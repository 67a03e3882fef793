# Install rules: the public headers with their folders, the library, a CMake package, so that a
# host's CMakeLists does find_package(Halvik.Dorrant.IP.Protocols CONFIG REQUIRED) and links the
# target Halvik::Dorrant.IP.Protocols (or the plain Halvik.Dorrant.IP.Protocols), exactly as it
# would after add_subdirectory; and a pkg-config file for hosts that do not build with CMake.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package Halvik.Dorrant.IP.Protocols)
set(package_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/${package})
set(package_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${package})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/protocols/
    DESTINATION ${package_include_dir}
    COMPONENT ${package}_Development
    FILES_MATCHING PATTERN "*.h"
    PATTERN "internal" EXCLUDE
    PATTERN "detail" EXCLUDE)
install(FILES
        ${PROJECT_BINARY_DIR}/include/ProtocolsExport.h
        ${PROJECT_BINARY_DIR}/include/ProtocolsVersion.h
    DESTINATION ${package_include_dir}
    COMPONENT ${package}_Development)

install(TARGETS Halvik.Dorrant.IP.Protocols
    EXPORT ${package}Targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${package}_Development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${package}_Runtime
            NAMELINK_COMPONENT ${package}_Development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${package}_Runtime)

install(EXPORT ${package}Targets
    DESTINATION ${package_config_dir}
    COMPONENT ${package}_Development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package-config.cmake.in
    ${PROJECT_BINARY_DIR}/${package}Config.cmake
    INSTALL_DESTINATION ${package_config_dir})
# While the version is 0.x, each minor version may break the API: a request for 0.1 takes 0.1.z
# only, never 0.2. From 1.0 on, any later minor version of the same major one.
if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(package_compatibility SameMinorVersion)
else()
    set(package_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/${package}ConfigVersion.cmake
    COMPATIBILITY ${package_compatibility})
install(FILES
        ${PROJECT_BINARY_DIR}/${package}Config.cmake
        ${PROJECT_BINARY_DIR}/${package}ConfigVersion.cmake
    DESTINATION ${package_config_dir}
    COMPONENT ${package}_Development)

# The pkg-config file finds its prefix from where it lies (${pcfiledir}), so that it stays right
# for an install to any --prefix or DESTDIR. A static library's users need its static marker.
set(package_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(hdip_pc_prefix "${CMAKE_INSTALL_PREFIX}")
    set(hdip_pc_libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(hdip_pc_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}/${package}")
else()
    file(RELATIVE_PATH package_pc_up "/prefix/${package_pc_dir}" "/prefix")
    string(REGEX REPLACE "/$" "" package_pc_up "${package_pc_up}")
    set(hdip_pc_prefix "\${pcfiledir}/${package_pc_up}")
    set(hdip_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(hdip_pc_includedir "\${prefix}/${package_include_dir}")
endif()
get_target_property(package_type Halvik.Dorrant.IP.Protocols TYPE)
if(package_type STREQUAL "STATIC_LIBRARY")
    set(hdip_pc_cflags " -DHDIP_PROTOCOLS_STATIC_DEFINE")
else()
    set(hdip_pc_cflags "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/package.pc.in ${PROJECT_BINARY_DIR}/${package}.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${package}.pc
    DESTINATION ${package_pc_dir}
    COMPONENT ${package}_Development)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
    COMPONENT ${package}_Development)
