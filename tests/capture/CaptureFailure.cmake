# A capture that fails leaves the session as it was (cmake -P): tosreplay
# runs an example with QELPDMTOS_CAPTURE naming FILE, and prints what it
# prints without capture, but for one system-log line saying capture stopped.
#
#   -DTOSREPLAY=<tool> -DSCRIPT=<example> -DEXPECTED=<its expected output>
#   -DFILE=<the capture file: one that cannot be opened, or /dev/full>
#   [-DEMULATOR=<command, "|" for ";">]
# A file that cannot be opened is told at load, on standard error, before
# the tool listens to the log; a write that fails is told during the call
# whose lines could not be written, so the tool prints it under that call.
string(REPLACE "|" ";" emulator "${EMULATOR}")
get_filename_component(workdir ${SCRIPT} DIRECTORY)
set(ENV{QELPDMTOS_CAPTURE} "${FILE}")
execute_process(COMMAND ${emulator} ${TOSREPLAY} ${SCRIPT}
                WORKING_DIRECTORY ${workdir}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
unset(ENV{QELPDMTOS_CAPTURE})
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")
file(READ ${EXPECTED} expected)

set(stop "QELPDMTOS capture stopped: ")
string(REGEX MATCHALL "${stop}[^\n]*" told "${out}${err}")
list(LENGTH told times)
string(REGEX REPLACE "    \\[syslog\\] ${stop}[^\n]*\n" "" rest "${out}")
if(NOT status EQUAL 0 OR NOT times EQUAL 1 OR NOT rest STREQUAL expected)
  message(FATAL_ERROR "with QELPDMTOS_CAPTURE=${FILE}: exit ${status}, ${times} stop line(s) "
                      "(one expected), and the rest of the output "
                      "${rest}\nstandard error:\n${err}")
endif()
