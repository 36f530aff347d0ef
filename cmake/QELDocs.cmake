# API reference: Doxygen over the public headers (the table's, the generated
# version header, the framework's), HTML in <build>/docs/html. Target docs:
#   cmake --workflow --preset docs
# Any Doxygen warning fails the target; the headers are all that is read, so
# every warning is about a public header.
#
# The headers keep plain // comments: doxygen-comments.awk, the input filter,
# shows Doxygen which of them document a file or a declaration. Undocumented
# members are listed all the same (EXTRACT_ALL); private members are left out.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Doxygen not found: no docs target (apt-get install doxygen)")
  return()
endif()

set(DOXYGEN_PROJECT_NAME ${PROJECT_NAME})
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "Table of objects in session")
set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
set(DOXYGEN_WARN_IF_UNDOCUMENTED NO)
set(DOXYGEN_EXTRACT_ALL YES)
set(DOXYGEN_EXTRACT_PRIVATE NO)
set(DOXYGEN_EXTRACT_STATIC YES)
set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
set(DOXYGEN_HAVE_DOT NO)
set(DOXYGEN_GENERATE_TREEVIEW YES)
set(DOXYGEN_INPUT_FILTER "awk -f ${CMAKE_CURRENT_LIST_DIR}/doxygen-comments.awk")
set(DOXYGEN_STRIP_FROM_PATH
  ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/framework/include
  ${QELPDMTOS_GENERATED_INCLUDE_DIR})
# The export macros are attributes, not names.
set(DOXYGEN_ENABLE_PREPROCESSING YES)
set(DOXYGEN_MACRO_EXPANSION YES)
set(DOXYGEN_EXPAND_ONLY_PREDEF YES)
set(DOXYGEN_PREDEFINED QELPDMTOS_API= QELFW_API= __cplusplus)

doxygen_add_docs(docs
  ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/framework/include
  ${QELPDMTOS_GENERATED_INCLUDE_DIR}
  COMMENT "API reference (Doxygen) in ${DOXYGEN_OUTPUT_DIRECTORY}/html")
