# Checks what tosreplay --help and --version print (cmake -P).
#
#   -DTOOL=<tosreplay> [-DEMULATOR=<command, "|" for ";">] -DVERSION=<project version>
#   -DREFERENCE=<docs/tosreplay.md>
#
# --help lists the commands from the reader's command table, one per line
# with its arguments. The reference's list of commands (between its
# commands markers, "- `USAGE`: what it does") gives each line as --help
# does, in the same order: it cannot drift from the tool. --version prints the
# version of the library the tool runs with.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" emulator "${EMULATOR}")

function(run_tool option out)
  execute_process(COMMAND ${emulator} ${TOOL} ${option}
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tosreplay ${option} exited with ${status}:\n${text}${err}")
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Brackets and semicolons would upset CMake's lists: kept out until printed.
function(listable text out)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(printable list out)
  string(REPLACE ";" "\n  " text "${list}")
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  string(REPLACE "<semicolon>" ";" text "${text}")
  set(${out} "  ${text}" PARENT_SCOPE)
endfunction()

set(failed "")

run_tool(--version version_text)
if(NOT version_text STREQUAL "tosreplay ${VERSION}\n")
  string(APPEND failed "--version printed '${version_text}', expected 'tosreplay ${VERSION}'\n")
endif()

run_tool(--help help)
listable("${help}" help)
string(FIND "${help}" "\ncommands:\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "tosreplay --help lists no commands:\n${help}")
endif()
string(SUBSTRING "${help}" ${at} -1 listing)
string(REGEX MATCHALL "\n  [^\n]+" lines "${listing}")
set(usages "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n  " "" usage "${line}")
  list(APPEND usages "${usage}")
endforeach()

file(READ ${REFERENCE} reference)
listable("${reference}" reference)
string(REGEX MATCH "<!-- commands:begin -->(.*)<!-- commands:end -->" found "${reference}")
string(REGEX MATCHALL "\n- `[^`]+`" items "${CMAKE_MATCH_1}")
set(reference_usages "")
foreach(item IN LISTS items)
  string(REGEX REPLACE "^\n- `([^`]+)`" "\\1" usage "${item}")
  list(APPEND reference_usages "${usage}")
endforeach()
if(NOT reference_usages STREQUAL usages)
  printable("${usages}" want)
  printable("${reference_usages}" have)
  string(APPEND failed "the reference's commands differ from --help's.\n--help:\n${want}\n"
                       "${REFERENCE}:\n${have}\n")
endif()

if(NOT failed STREQUAL "")
  message(FATAL_ERROR "${failed}")
endif()
list(LENGTH usages count)
message(STATUS "${count} commands, as the reference lists them")
