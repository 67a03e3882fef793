# SPDX-License-Identifier: GPL-2.0-or-later
# Configures, builds and runs the out-of-tree host in host/ against the source tree SOURCE, in
# BINARY, with the compiler and flags of the enclosing build.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${HOST} -B ${BINARY} -G ${GENERATOR}
                        -DHDIP_SOURCE_DIR=${SOURCE} -DCMAKE_BUILD_TYPE=Debug
                        -DCMAKE_CXX_COMPILER=${COMPILER} "-DCMAKE_CXX_FLAGS=${FLAGS}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(code)
    message(FATAL_ERROR "configure failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j 4
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(code)
    message(FATAL_ERROR "build failed:\n${out}")
endif()
execute_process(COMMAND ${BINARY}/registry_host RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(code OR NOT out MATCHES "ip.proto 6 is TCP")
    message(FATAL_ERROR "registry_host: exit ${code}\n${out}${err}")
endif()
message(STATUS "${out}")
