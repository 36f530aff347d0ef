# qel_test(name SOURCES ... [STATIC]): one GoogleTest program registered with
# CTest. STATIC links the table's static variant and the inspector that reaches
# module internals; otherwise the shared library and its inspector.
function(qel_test name)
  cmake_parse_arguments(T "STATIC;NO_TABLE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE QELTestOnly_Support GTest::gtest_main ${T_LIBS})
  if(T_STATIC)
    target_link_libraries(${name} PRIVATE QELTestOnly_InspectorStatic)
  elseif(NOT T_NO_TABLE)
    target_link_libraries(${name} PRIVATE QELTestOnly_Inspector)
  endif()
  qel_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
