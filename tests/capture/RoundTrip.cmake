# Round trips of the capture build (cmake -P): a session run with capture on,
# then its script replayed under tosreplay --verify.
#
#   -DTOSREPLAY=<tool> -DNAME=<files' stem> [-DEMULATOR=<command, "|" for ";">]
#   and one of:
#   -DSCRIPT=<example script> -DWORKDIR=<its folder>
#       the example replayed with capture on, whatever its own verdict;
#   -DDRIVER=<CaptureSessions> -DFIRST=<seed> -DLAST=<seed> [-DDRIVER_MODE=--threads]
#       the random session of each seed (two, on two threads);
#   -DPLANT=<example script> -DWORKDIR=<its folder>
#       the example's capture with one recorded answer altered and, apart,
#       one recorded outcome altered: --verify must stop at the line of the
#       call that meets each change;
#   -DPROGRAM=<program> -DCALLS=<commands, "|" between them>
#       a program of the table's callers, whose script must hold exactly
#       those calls, in that order (the commands of its lines with "->").
# The scripts are left in the test's folder (NAME.tos, NAME-SEED.tos).
string(REPLACE "|" ";" emulator "${EMULATOR}")

# Runs a program with capture on into FILE (relative to the test's folder,
# so that a Windows program under Wine reads the same name).
function(captured file)
  set(ENV{QELPDMTOS_CAPTURE} "${file}")
  execute_process(COMMAND ${emulator} ${ARGN}
                  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  unset(ENV{QELPDMTOS_CAPTURE})
  # Its own verdict does not matter (a malformed example runs nothing).
  if(NOT status MATCHES "^[012]$")
    message(FATAL_ERROR "${ARGN} with capture on failed (${status}):\n${err}")
  endif()
  if(NOT EXISTS ${CMAKE_CURRENT_BINARY_DIR}/${file})
    message(FATAL_ERROR "${ARGN} with capture on wrote no ${file}:\n${err}")
  endif()
endfunction()

# tosreplay --verify FILE: its exit status, its output and error streams
# together, and the error stream alone (a divergence, or the summary), in
# the caller's status, out and err.
function(verify file)
  execute_process(COMMAND ${emulator} ${TOSREPLAY} --verify ${file}
                  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                  RESULT_VARIABLE s OUTPUT_VARIABLE o ERROR_VARIABLE e)
  string(REPLACE "\r\n" "\n" o "${o}")
  string(REPLACE "\r\n" "\n" e "${e}")
  set(status "${s}" PARENT_SCOPE)
  set(out "${o}${e}" PARENT_SCOPE)
  set(err "${e}" PARENT_SCOPE)
endfunction()

function(expect_round_trip file)
  verify(${file})
  if(NOT status EQUAL 0 OR NOT out MATCHES "(^|\n)end -> ")
    message(FATAL_ERROR "${file} does not replay as recorded (exit ${status}):\n"
                        "${err}(the whole replay: tosreplay --verify "
                        "${CMAKE_CURRENT_BINARY_DIR}/${file})")
  endif()
endfunction()

if(DEFINED DRIVER)
  foreach(seed RANGE ${FIRST} ${LAST})
    captured(${NAME}-${seed}.tos ${DRIVER} ${seed} ${DRIVER_MODE})
    expect_round_trip(${NAME}-${seed}.tos)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${NAME}-${seed}.tos)
  endforeach()
  return()
endif()

if(DEFINED SCRIPT)
  captured(${NAME}.tos ${TOSREPLAY} ${WORKDIR}/${SCRIPT})
  expect_round_trip(${NAME}.tos)
  return()
endif()

if(DEFINED PROGRAM)
  captured(${NAME}.tos ${PROGRAM})
  expect_round_trip(${NAME}.tos)
  file(STRINGS ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.tos lines REGEX "^[a-z]+ .*-> ")
  set(calls "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " .*" "" command "${line}")
    string(APPEND calls "|${command}")
  endforeach()
  string(SUBSTRING "${calls}" 1 -1 calls)
  if(NOT calls STREQUAL CALLS)
    message(FATAL_ERROR "the capture of ${PROGRAM} holds the calls\n  ${calls}\n"
                        "where the program made\n  ${CALLS}\n"
                        "(the script: ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.tos)")
  endif()
  return()
endif()

# The planted changes, made on the script's text (a line may hold ';', which
# a CMake list would split at).

# The 1-based number of the line that holds offset iAt of iText, in `line`.
function(line_at text at)
  string(SUBSTRING "${text}" 0 ${at} head)
  string(REGEX REPLACE "[^\n]" "" ends "${head}")
  string(LENGTH "${ends}" count)
  math(EXPR n "${count} + 1")
  set(line ${n} PARENT_SCOPE)
endfunction()

function(expect_stop file expected_line)
  verify(${file})
  if(NOT status EQUAL 4 OR NOT out MATCHES "verify -> ${file}:${expected_line}: ")
    message(FATAL_ERROR "the change planted in ${file} is not reported at line "
                        "${expected_line} (exit ${status}):\n${out}")
  endif()
endfunction()

captured(${NAME}.tos ${TOSREPLAY} ${PLANT})
file(READ ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.tos script)

# One object's product-structure name as the capture learned it: the replay
# differs at the first call after it whose outcome shows the name.
string(FIND "${script}" "psname=\"Hub rev A\"" at)
string(SUBSTRING "${script}" 0 ${at} before)
string(SUBSTRING "${script}" ${at} -1 after)
string(REPLACE "psname=\"Hub rev A\"" "psname=\"Hub rev Z\"" after "${after}")
string(FIND "${after}" "\n    [trace ARVEXDMTraces] Added in TOS : Hub rev A\n" shown)
if(at EQUAL -1 OR shown EQUAL -1)
  message(FATAL_ERROR "the capture of ${PLANT} holds no psname=\"Hub rev A\" shown later")
endif()
string(LENGTH "${before}" offset)
math(EXPR shown "${offset} + ${shown}")
line_at("${script}" ${shown})
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${NAME}-answer.tos "${before}${after}")
expect_stop(${NAME}-answer.tos ${line})

# One recorded status: the replay differs at that very line.
string(REGEX MATCH "\nlocate [^\n]* -> S_OK object=" found "${script}")
string(FIND "${script}" "${found}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the capture of ${PLANT} holds no locate that found an object")
endif()
string(REPLACE "-> S_OK object=" "-> S_FALSE object=" changed "${found}")
string(SUBSTRING "${script}" 0 ${at} before)
string(LENGTH "${found}" length)
math(EXPR rest "${at} + ${length}")
string(SUBSTRING "${script}" ${rest} -1 after)
math(EXPR at "${at} + 1")
line_at("${script}" ${at})
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${NAME}-status.tos "${before}${changed}${after}")
expect_stop(${NAME}-status.tos ${line})
