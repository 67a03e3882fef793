# Runs PROGRAM with ARGUMENTS (a ;-list) and checks its exit code and that its combined output
# matches the regular expression EXPECT_OUTPUT. With OUTPUT_FILE, the standard output goes to
# that file (e.g. /dev/full) and only the standard error is matched. With INPUT_FILE, the standard
# input is read from that file. With EXPECT_STDOUT, the standard output alone must match it too.
set(input "")
if(DEFINED INPUT_FILE)
    set(input INPUT_FILE ${INPUT_FILE})
endif()
if(DEFINED OUTPUT_FILE)
    execute_process(COMMAND ${PROGRAM} ${ARGUMENTS} ${input}
        RESULT_VARIABLE code OUTPUT_FILE ${OUTPUT_FILE} ERROR_VARIABLE err)
    set(out "")
else()
    execute_process(COMMAND ${PROGRAM} ${ARGUMENTS} ${input}
        RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
set(all "${out}${err}")
if(NOT code EQUAL EXPECT_CODE)
    message(FATAL_ERROR "exit code ${code}, expected ${EXPECT_CODE}\n${all}")
endif()
if(NOT all MATCHES "${EXPECT_OUTPUT}")
    message(FATAL_ERROR "output does not match '${EXPECT_OUTPUT}':\n${all}")
endif()
if(DEFINED EXPECT_STDOUT AND NOT out MATCHES "${EXPECT_STDOUT}")
    message(FATAL_ERROR "standard output does not match '${EXPECT_STDOUT}':\n${out}")
endif()
