# Install rules: the public headers with their folders, the library, and a CMake package, so that
# a host's CMakeLists does find_package(Halvik.Dorrant.IP.Protocols CONFIG REQUIRED) and links the
# target Halvik.Dorrant.IP.Protocols, exactly as it would after add_subdirectory.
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
write_basic_package_version_file(${PROJECT_BINARY_DIR}/${package}ConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
        ${PROJECT_BINARY_DIR}/${package}Config.cmake
        ${PROJECT_BINARY_DIR}/${package}ConfigVersion.cmake
    DESTINATION ${package_config_dir}
    COMPONENT ${package}_Development)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
    COMPONENT ${package}_Development)
