# Capture changes nothing the table does (cmake -P): the driver's log of a
# session (every status, every object handed out, every trace and log line,
# every call each object received, in order) is the same with capture on
# and off, seed by seed.
#
#   -DDRIVER=<CaptureSessions> -DFIRST=<seed> -DLAST=<seed>
#   [-DEMULATOR=<command, "|" for ";">]
string(REPLACE "|" ";" emulator "${EMULATOR}")
foreach(seed RANGE ${FIRST} ${LAST})
  execute_process(COMMAND ${emulator} ${DRIVER} ${seed} --log
                  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                  RESULT_VARIABLE off_status OUTPUT_VARIABLE off)
  set(ENV{QELPDMTOS_CAPTURE} "same-${seed}.tos")
  execute_process(COMMAND ${emulator} ${DRIVER} ${seed} --log
                  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                  RESULT_VARIABLE on_status OUTPUT_VARIABLE on)
  unset(ENV{QELPDMTOS_CAPTURE})
  file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/same-${seed}.tos)
  if(NOT off_status EQUAL 0 OR NOT on_status EQUAL 0 OR NOT on STREQUAL off OR off STREQUAL "")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/same-${seed}.off "${off}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/same-${seed}.on "${on}")
    message(FATAL_ERROR "seed ${seed}: the session differs with capture on (exit ${on_status}, "
                        "off ${off_status}): diff ${CMAKE_CURRENT_BINARY_DIR}/same-${seed}.off "
                        "${CMAKE_CURRENT_BINARY_DIR}/same-${seed}.on")
  endif()
endforeach()
