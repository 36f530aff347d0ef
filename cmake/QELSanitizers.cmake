# The sanitized builds: preset asan (the whole suite) and preset fuzz (the
# libFuzzer program). The sanitizers and their flags are written here alone.
#
# QELPDMTOS_SANITIZED compiles and links everything the tree builds with
# them. They go into CMAKE_CXX_FLAGS and the linker flags rather than onto
# targets because the package tests build consumer projects with this tree's
# flags, against its sanitized libraries (tests/package/).
#
# QELPDMTOS_BUILD_FUZZ (clang) adds libFuzzer's coverage to every library,
# save the files fuzz/uninstrumented.txt lists; fuzz/ links libFuzzer's
# driver into TableFuzzer alone.
set(QEL_SANITIZERS "address,undefined")

if(QELPDMTOS_SANITIZED)
  # Any report stops the program: a sanitizer that carried on would let the
  # test that caused it pass.
  string(APPEND CMAKE_CXX_FLAGS
         " -fsanitize=${QEL_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=${QEL_SANITIZERS}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -fsanitize=${QEL_SANITIZERS}")
endif()

if(QELPDMTOS_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  if(NOT QELPDMTOS_SANITIZED)
    message(FATAL_ERROR "QELPDMTOS_BUILD_FUZZ: the fuzzer runs under the sanitizers; "
                        "configure with QELPDMTOS_SANITIZED=ON as well (cmake --preset fuzz)")
  endif()
  string(APPEND CMAKE_CXX_FLAGS " -fsanitize=fuzzer-no-link"
         " -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/uninstrumented.txt")
endif()
