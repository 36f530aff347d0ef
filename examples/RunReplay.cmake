# Runs tosreplay on one script and checks what it did (cmake -P).
#
#   -DTOSREPLAY=<tool> -DSCRIPT=<script, relative to WORKDIR> -DWORKDIR=<dir>
#   -DEXPECT_EXIT=<status>
#   [-DOPTIONS=<options>]       given to the tool before the script, "|" for ";"
#   [-DEXPECTED_OUTPUT=<file>]  standard output must equal the file's text
#   [-DEXPECTED_ERROR=<text>]   standard error must equal this line
#   [-DEXPECTED_ERRORS=<file>]  standard error must equal the file's text
#   [-DOUTPUT_MATCH=<regex>]    standard output must match
#   [-DEMULATOR=<command>]      runs the tool (a cross build's), "|" for ";"
# On a mismatch the actual output is left in ACTUAL (next to the test's build
# folder) for a diff.
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" options "${OPTIONS}")
execute_process(
  COMMAND ${emulator} ${TOSREPLAY} ${options} ${SCRIPT}
  WORKING_DIRECTORY ${WORKDIR}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
# A Windows build writes its text streams with CR LF line ends.
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")

set(actual ${CMAKE_CURRENT_BINARY_DIR}/${SCRIPT}.actual)
get_filename_component(actual_dir ${actual} DIRECTORY)
file(MAKE_DIRECTORY ${actual_dir})
file(WRITE ${actual} "${out}")

set(failed "")
if(NOT status STREQUAL EXPECT_EXIT)
  string(APPEND failed "exit status ${status}, expected ${EXPECT_EXIT}\n")
endif()
if(DEFINED EXPECTED_OUTPUT)
  file(READ ${EXPECTED_OUTPUT} expected)
  if(NOT out STREQUAL expected)
    string(APPEND failed "standard output differs from ${EXPECTED_OUTPUT}; "
                         "see: diff ${EXPECTED_OUTPUT} ${actual}\n")
  endif()
endif()
if(DEFINED EXPECTED_ERROR AND NOT err STREQUAL "${EXPECTED_ERROR}\n")
  string(APPEND failed "standard error is:\n${err}expected:\n${EXPECTED_ERROR}\n")
endif()
if(DEFINED EXPECTED_ERRORS)
  file(READ ${EXPECTED_ERRORS} expected)
  if(NOT err STREQUAL expected)
    string(APPEND failed "standard error is:\n${err}expected (${EXPECTED_ERRORS}):\n${expected}")
  endif()
endif()
if(DEFINED OUTPUT_MATCH AND NOT out MATCHES "${OUTPUT_MATCH}")
  string(APPEND failed "standard output does not match '${OUTPUT_MATCH}':\n${out}")
endif()
if(NOT failed STREQUAL "")
  message(FATAL_ERROR "tosreplay ${SCRIPT}:\n${failed}")
endif()
