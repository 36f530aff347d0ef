# A divergence inside the dump of a table of 10^4 records (cmake -P): the
# dump of a plain replay, one record's key changed in it, is the recorded
# outcome of a script that --verify replays. Standard error must show the
# changed line and a few around it, not the two dumps (20,003 lines each).
# Each run is a process of its own, so that both number their buckets alike.
#
#   -DTOOL=<tosreplay> [-DEMULATOR=<command, "|" for ";">] -DWORKDIR=<scratch folder>
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(MAKE_DIRECTORY ${WORKDIR})

set(script "object p psname=\"Part\"\n")
foreach(i RANGE 10000 19999)
  string(SUBSTRING "${i}" 1 4 serial)
  string(APPEND script "append 7e570000b0174000800000000000${serial} "
                       "7e570000b01740008000000000000000 p Part\n")
endforeach()
string(APPEND script "dump\n")
file(WRITE ${WORKDIR}/plain.tos "${script}")

function(run out err status)
  execute_process(COMMAND ${emulator} ${TOOL} ${ARGN} WORKING_DIRECTORY ${WORKDIR}
                  RESULT_VARIABLE s OUTPUT_VARIABLE o ERROR_VARIABLE e)
  string(REPLACE "\r\n" "\n" o "${o}")
  string(REPLACE "\r\n" "\n" e "${e}")
  set(${out} "${o}" PARENT_SCOPE)
  set(${err} "${e}" PARENT_SCOPE)
  set(${status} "${s}" PARENT_SCOPE)
endfunction()

run(plain plain_err status plain.tos)
set(key "| 7e570000b01740008000000000001234  |")
string(FIND "${plain}" "\ndump -> done\n" dump)
string(FIND "${plain}" "${key}" at REVERSE)
string(FIND "${plain}" "\nend -> " end REVERSE)
if(NOT status EQUAL 0 OR dump EQUAL -1 OR at LESS dump OR end EQUAL -1)
  message(FATAL_ERROR "the plain replay (exit ${status}) dumps no record 1234:\n${plain_err}")
endif()
string(SUBSTRING "${plain}" 0 ${at} before)
string(LENGTH "${key}" length)
math(EXPR rest "${at} + ${length}")
math(EXPR rest_length "${end} + 1 - ${rest}")
string(SUBSTRING "${plain}" ${rest} ${rest_length} after)
file(WRITE ${WORKDIR}/recorded.tos
     "${before}| 7e570000b0174000800000000000ffff  |${after}")

run(out err status --verify recorded.tos)
string(REGEX MATCHALL "\n" ends "${err}")
list(LENGTH ends lines)
string(REGEX MATCHALL "\n-[^\n]*ffff  \\|[^\n]*" dropped "${err}")
string(REGEX MATCHALL "\n\\+[^\n]*1234  \\|[^\n]*" added "${err}")
list(LENGTH dropped dropped)
list(LENGTH added added)
if(NOT status EQUAL 4 OR lines GREATER 12 OR NOT dropped EQUAL 1 OR NOT added EQUAL 1 OR
   NOT err MATCHES "^verify -> recorded.tos:10002: dump: the replay differs")
  message(FATAL_ERROR "--verify (exit ${status}, ${lines} lines on standard error) "
                      "does not show the one changed line of the dump:\n${err}")
endif()
message(STATUS "the changed record of a dump of 10^4 told in ${lines} lines")
