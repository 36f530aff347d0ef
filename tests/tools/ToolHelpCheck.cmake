# Checks what tosreplay --help and --version print against what the
# reference says (cmake -P).
#
#   -DTOOL=<tosreplay> [-DEMULATOR=<command, "|" for ";">] -DVERSION=<project version>
#   -DREFERENCE=<docs/tosreplay.md>
#
# --help lists the commands from the reader's command table, one per line
# with its arguments. The reference's list of commands (between its
# commands markers, "- `USAGE`: what it does") gives each line as --help
# does, in the same order: it cannot drift from the tool. --help's usage
# (the synopsis) is the reference's synopsis, under Running, with "usage: "
# and its indent taken off, and is the reference's usage message as it
# stands; --help's options ("  -h, --help   what it does") are the
# reference's list of options ("- `-h, --help`: what it does"), in the same
# order. --version prints the version of the library the tool runs with.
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
function(unlistable text out)
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  string(REPLACE "<semicolon>" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(printable list out)
  string(REPLACE ";" "\n  " text "${list}")
  unlistable("${text}" text)
  set(${out} "  ${text}" PARENT_SCOPE)
endfunction()

# The matches of match in text, each rewritten by the regex replace as
# replacement says: a list in out.
function(each_match text match replace replacement out)
  string(REGEX MATCHALL "${match}" matches "${text}")
  set(result "")
  foreach(one IN LISTS matches)
    string(REGEX REPLACE "${replace}" "${replacement}" one "${one}")
    list(APPEND result "${one}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Adds to failed when the lists want (--help's) and have (the document's) differ.
function(expect_same_list what want have where)
  if(NOT want STREQUAL "" AND want STREQUAL have)
    return()
  endif()
  printable("${want}" want)
  printable("${have}" have)
  set(failed "${failed}${what} differ from --help's.\n--help:\n${want}\n${where}:\n${have}\n"
      PARENT_SCOPE)
endfunction()

# Adds to failed when the reference's fenced block between the markers NAME
# differs from want.
function(expect_same_block what name fence want)
  string(REGEX MATCH "<!-- ${name}:begin -->\n```${fence}\n([^`]*)```\n<!-- ${name}:end -->"
         found "${reference}")
  if(found AND CMAKE_MATCH_1 STREQUAL want)
    return()
  endif()
  unlistable("${want}" want)
  unlistable("${CMAKE_MATCH_1}" have)
  set(failed "${failed}${what} differs from the tool's.\ntosreplay:\n${want}${REFERENCE}:\n${have}\n"
      PARENT_SCOPE)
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
each_match("${listing}" "\n  [^\n]+" "^\n  " "" usages)

file(READ ${REFERENCE} reference)
listable("${reference}" reference)

# The usage: --help's lines up to the first empty one.
string(FIND "${help}" "\n\n" at)
string(SUBSTRING "${help}" 0 ${at} usage)
string(APPEND usage "\n")
string(REGEX REPLACE "(^|\n)(usage: |       )" "\\1" synopsis "${usage}")
expect_same_block("the reference's synopsis (under Running)" synopsis sh "${synopsis}")
expect_same_block("the reference's usage message" usage text "${usage}")

# The options: --help's lines between "options:" and the empty line after.
string(REGEX MATCH "\noptions:\n([^\n]+\n)+" found "${help}")
each_match("${found}" "\n  [^\n]+" "^\n  (.*[^ ])  +([^ ].*)$" "\\1: \\2" options)
string(REGEX MATCH "<!-- options:begin -->(.*)<!-- options:end -->" found "${reference}")
each_match("${CMAKE_MATCH_1}" "\n- `[^`]+`: [^\n]*" "^\n- `([^`]+)`: " "\\1: "
           reference_options)
expect_same_list("the reference's options" "${options}" "${reference_options}" "${REFERENCE}")

string(REGEX MATCH "<!-- commands:begin -->(.*)<!-- commands:end -->" found "${reference}")
each_match("${CMAKE_MATCH_1}" "\n- `[^`]+`" "^\n- `([^`]+)`" "\\1" reference_usages)
expect_same_list("the reference's commands" "${usages}" "${reference_usages}" "${REFERENCE}")

if(NOT failed STREQUAL "")
  message(FATAL_ERROR "${failed}")
endif()
list(LENGTH usages count)
message(STATUS "${count} commands, as the reference lists them")
