# The library's version, from project(): the generated header
# QELPDMTOSVersion.h (compile-time macros and the declaration of the function
# that reports the loaded library's version), and on Windows a VERSIONINFO
# resource per module, which Windows tools show as the file's version.
set(QELPDMTOS_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/QELPDMTOSVersion.h.in
  ${QELPDMTOS_GENERATED_INCLUDE_DIR}/QELPDMTOSVersion.h @ONLY)

if(WIN32)
  enable_language(RC)
endif()

# qel_version_resource(target DESCRIPTION): compiles a VERSIONINFO resource
# for the DLL or program built by target into it (Windows only; no-op
# elsewhere).
function(qel_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(QEL_RC_FILETYPE VFT_APP)
    set(QEL_RC_FILENAME ${target}${CMAKE_EXECUTABLE_SUFFIX})
  else()
    set(QEL_RC_FILETYPE VFT_DLL)
    set(QEL_RC_FILENAME ${CMAKE_SHARED_LIBRARY_PREFIX}${target}${CMAKE_SHARED_LIBRARY_SUFFIX})
  endif()
  set(QEL_RC_NAME ${target})
  set(QEL_RC_DESCRIPTION "${description}")
  set(rc ${PROJECT_BINARY_DIR}/generated/rc/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/QELVersionInfo.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
