# Runs tosreplay on one script twice, with the indexes beside the chains as
# a table keeps them by itself and with every table's chains alone
# (--chains), and checks that the two transcripts and
# exit statuses are the same, byte for byte, but for the [indexes] lines of
# the stats command, and that both runs end with status 0 (cmake -P). On a
# difference the first differing lines are printed, so that a run on a
# machine where the files are gone can still be read. The whole-table checker, which checks the
# indexes against the chains, runs after every line of both (--check).
#
#   -DTOSREPLAY=<tool> -DSCRIPT=<script, relative to WORKDIR> -DWORKDIR=<dir>
#   [-DEMULATOR=<command>]      runs the tool (a cross build's), "|" for ";"
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" emulator "${EMULATOR}")
foreach(way plain chains)
  if(way STREQUAL "chains")
    set(options --check --chains)
  else()
    set(options --check)
  endif()
  # Under an emulator a run that prints nothing at all and fails is the
  # emulator not starting the program (the tool prints every line it runs):
  # it is tried once more, and said so if it fails again.
  foreach(attempt 1 2)
    execute_process(
      COMMAND ${emulator} ${TOSREPLAY} ${options} ${SCRIPT}
      WORKING_DIRECTORY ${WORKDIR}
      RESULT_VARIABLE status_${way}
      OUTPUT_VARIABLE out_${way}
      ERROR_VARIABLE err_${way})
    if(NOT emulator OR status_${way} STREQUAL "0" OR NOT out_${way} STREQUAL ""
       OR NOT err_${way} STREQUAL "")
      break()
    endif()
    if(attempt EQUAL 1)
      message(STATUS "${way} run: status ${status_${way}} and no output; trying again")
    endif()
  endforeach()
  string(REGEX REPLACE "\n    \\[indexes\\] [^\n]*" "" out_${way} "${out_${way}}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${SCRIPT}.${way} "${out_${way}}")
endforeach()
set(failed "")
if(NOT status_plain STREQUAL status_chains)
  string(APPEND failed "exit status ${status_chains} with the chains alone, ${status_plain} without\n")
endif()
if(NOT status_plain STREQUAL "0")
  string(APPEND failed "exit status ${status_plain} (0 expected)\n")
endif()
if(NOT out_plain STREQUAL out_chains)
  string(APPEND failed "the transcripts differ; see: diff ${CMAKE_CURRENT_BINARY_DIR}/${SCRIPT}.plain "
                       "${CMAKE_CURRENT_BINARY_DIR}/${SCRIPT}.chains\n")
  string(REPLACE "\n" ";" lines_plain "${out_plain}")
  string(REPLACE "\n" ";" lines_chains "${out_chains}")
  list(LENGTH lines_plain count_plain)
  list(LENGTH lines_chains count_chains)
  string(APPEND failed "lines: ${count_plain} plain, ${count_chains} with the chains alone\n")
  set(line 0)
  foreach(text IN LISTS lines_plain)
    if(line LESS count_chains)
      list(GET lines_chains ${line} other)
    else()
      set(other "<none>")
    endif()
    if(NOT text STREQUAL other)
      math(EXPR number "${line} + 1")
      string(APPEND failed "first difference, line ${number}:\n  plain:  ${text}\n  chains: ${other}\n")
      break()
    endif()
    math(EXPR line "${line} + 1")
  endforeach()
endif()
if(NOT err_plain STREQUAL err_chains)
  string(APPEND failed "standard error differs:\n${err_plain}\nand, with the chains alone:\n${err_chains}\n")
endif()
if(NOT failed STREQUAL "")
  message(FATAL_ERROR "tosreplay ${SCRIPT}:\n${failed}")
endif()
