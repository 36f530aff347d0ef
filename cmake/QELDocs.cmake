# API reference: Doxygen over the public headers (the table's, the generated
# version header, the framework's) and the two pages of docs/, HTML in
# <build>/docs/html. The main page is the user's guide (docs/guide.md); the
# replay tool's reference (docs/tosreplay.md) is a page of its own. Target
# docs:
#   cmake --workflow --preset docs
# Any Doxygen warning fails the target, and every public class, function,
# macro and field without a description is a warning: each has its brief.
#
# The headers keep plain // comments: doxygen-comments.awk, the filter of the
# headers, shows Doxygen which of them document a file or a declaration, and
# gives the class a header is named after the header's opening paragraph
# (the manager's overview on its class page). Private members are left out.
#
# With QELPDMTOS_BUILD_DOCS (on by default when Doxygen is found) every build
# brings the reference up to date (Doxygen runs again only when a header or a
# page changed), and it is installed with the development files
# (share/doc/QELPDMTOS/html): the -dev package and the archives carry it.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Doxygen not found: no docs target, no API reference installed "
                 "(apt-get install doxygen)")
  return()
endif()
option(QELPDMTOS_BUILD_DOCS "Build the API reference with every build and install it" ON)

set(DOXYGEN_PROJECT_NAME ${PROJECT_NAME})
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "Table of objects in session")
set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_EXTRACT_PRIVATE NO)
set(DOXYGEN_EXTRACT_STATIC YES)
set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
set(DOXYGEN_HAVE_DOT NO)
set(DOXYGEN_GENERATE_TREEVIEW YES)
# The headers only: the pages' C++ blocks keep their comments as written.
set(DOXYGEN_FILTER_PATTERNS "*.h=awk -f ${CMAKE_CURRENT_LIST_DIR}/doxygen-comments.awk")
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${PROJECT_SOURCE_DIR}/docs/guide.md)
set(DOXYGEN_STRIP_FROM_PATH
  ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/framework/include
  ${QELPDMTOS_GENERATED_INCLUDE_DIR} ${PROJECT_SOURCE_DIR}/docs)
# The export macros are attributes, not names.
set(DOXYGEN_ENABLE_PREPROCESSING YES)
set(DOXYGEN_MACRO_EXPANSION YES)
set(DOXYGEN_EXPAND_ONLY_PREDEF YES)
set(DOXYGEN_PREDEFINED QELPDMTOS_API= QELFW_API= __cplusplus)

# Files, not folders, so that Doxygen runs again only when one changes.
file(GLOB qel_docs_headers CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/include/*.h ${PROJECT_SOURCE_DIR}/framework/include/*.h)
set(qel_docs_all "")
if(QELPDMTOS_BUILD_DOCS)
  set(qel_docs_all ALL)
endif()
doxygen_add_docs(docs
  ${PROJECT_SOURCE_DIR}/docs/guide.md
  ${PROJECT_SOURCE_DIR}/docs/tosreplay.md
  ${qel_docs_headers}
  ${QELPDMTOS_GENERATED_INCLUDE_DIR}/QELPDMTOSVersion.h
  ${qel_docs_all}
  USE_STAMP_FILE
  COMMENT "API reference (Doxygen) in ${DOXYGEN_OUTPUT_DIRECTORY}/html")

if(QELPDMTOS_BUILD_DOCS)
  install(DIRECTORY ${DOXYGEN_OUTPUT_DIRECTORY}/html
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Development)
endif()
