# qel_warnings(target): the project's warning set, clean by rule; an error
# when QELPDMTOS_WARNINGS_AS_ERRORS is on (every preset and CI build).
function(qel_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  endif()
  # Only the project's own targets: third-party code built from source (the
  # cross build's GoogleTest) keeps its own rules.
  set_property(TARGET ${target} PROPERTY COMPILE_WARNING_AS_ERROR ${QELPDMTOS_WARNINGS_AS_ERRORS})
endfunction()
