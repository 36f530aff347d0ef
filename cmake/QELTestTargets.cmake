# qel_test(name SOURCES ... [STATIC] [ALLOCATOR] [NO_TABLE] [LIBS ...]): one
# GoogleTest program registered with CTest. STATIC links the table's static
# variant and the inspector that reaches module internals; otherwise the
# shared library and its inspector. ALLOCATOR replaces the program's global
# allocation functions (TestAllocator.h) and implies STATIC: on Windows a
# program sees only the allocations of code linked into it (and the
# framework's, which it routes there).
function(qel_test name)
  cmake_parse_arguments(T "STATIC;NO_TABLE;ALLOCATOR" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE QELTestOnly_Support GTest::gtest_main ${T_LIBS})
  if(T_ALLOCATOR)
    target_link_libraries(${name} PRIVATE QELTestOnly_Allocator)
    set(T_STATIC TRUE)
  endif()
  if(T_STATIC)
    target_link_libraries(${name} PRIVATE QELTestOnly_InspectorStatic)
  elseif(NOT T_NO_TABLE)
    target_link_libraries(${name} PRIVATE QELTestOnly_Inspector)
  endif()
  # The checked build's tests also fail on any check message (CheckSilence.h).
  if(QELPDMTOS_CHECKED)
    target_link_libraries(${name} PRIVATE QELTestOnly_CheckSilence)
  endif()
  qel_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
