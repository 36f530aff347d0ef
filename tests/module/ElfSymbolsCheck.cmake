# Checks what the ELF shared library libQELPDMTOS.so exports and holds
# (cmake -P); the Windows DLL has ExportTableCheck.cmake.
#
#   -DNM=<nm> -DOBJCOPY=<objcopy> -DLIB=<libQELPDMTOS.so> -DWORK=<scratch file>
#   [-DCAPTURE_FREE=ON] [-DCOVERAGE=ON]
#
# Every build, the capture build included: the dynamic symbols defined are
# the marker, the version function, members of the two exported classes and
# the public diagnostics (QELPDMTOSDiagnostics.h), nothing else (no
# standard-library instantiation, no module state).
# CAPTURE_FREE (every build but the capture build): neither a symbol nor a
# text constant of the library mentions capture; the normal build holds no
# capture code.
# COVERAGE (the coverage build): gcov's runtime, linked into the library by
# --coverage, exports its own few symbols; they are not the library's.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} -D --defined-only ${LIB}
                RESULT_VARIABLE status OUTPUT_VARIABLE table ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only ${LIB} failed (${status}):\n${err}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(failed "")
set(count 0)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  math(EXPR count "${count} + 1")
  if(NOT name MATCHES "^(HALVARD_WERKE_OPK2_INTERNAL_QELPDMTOS|QELPDMTOSGetVersion)$"
     AND NOT name MATCHES "^_ZNK?(16QELPDMTOSManager|15QELPDMTOSRecord)"
     AND NOT name MATCHES "^_Z[0-9]+QELPDMTOS(GetTableStatistics|CheckTable|DumpTable|DumpTableLines)R"
     AND NOT (COVERAGE AND name MATCHES "^(__gcov_[a-z_]+|mangle_path)$"))
    string(APPEND failed
      "exported beyond the two classes, the diagnostics, the marker and the version: ${line}\n")
  endif()
  if(CAPTURE_FREE AND name MATCHES "[Cc][Aa][Pp][Tt][Uu][Rr][Ee]")
    string(APPEND failed "a symbol of capture: ${line}\n")
  endif()
endforeach()

if(CAPTURE_FREE)
  # The text constants: the read-only data, where string literals go (the
  # file's other strings are paths of the build, which may say anything).
  execute_process(COMMAND ${OBJCOPY} -O binary --only-section=.rodata ${LIB} ${WORK}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} could not read the read-only data of ${LIB}:\n${err}")
  endif()
  file(STRINGS ${WORK} texts REGEX "[Cc][Aa][Pp][Tt][Uu][Rr][Ee]")
  foreach(text IN LISTS texts)
    string(APPEND failed "a text of capture: ${text}\n")
  endforeach()
endif()

if(NOT failed STREQUAL "")
  message(FATAL_ERROR "${LIB}:\n${failed}")
endif()
message(STATUS "${LIB}: ${count} exports as designed")
