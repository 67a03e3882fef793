# Runs PROGRAM and checks that it exits 0 with exactly the standard output in EXPECTED (a file).
# Run as a script: cmake -DPROGRAM=... -DEXPECTED=... -P ExampleOutput.cmake
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "exit code ${code}\n${out}${err}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "the output is not ${EXPECTED}:\n${out}")
endif()
