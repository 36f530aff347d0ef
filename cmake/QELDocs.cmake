# API reference: Doxygen over the public headers (the table's, the generated
# version header, the framework's) and the pages of docs/ that the guide
# links to, HTML in <build>/docs/html. The main page is the user's guide
# (docs/guide.md); the replay tool's reference, the checked and capture
# builds and the install page are pages of their own. Target docs:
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
# The pages a reader of the installed reference follows from the guide.
set(qel_docs_pages guide tosreplay checked capture install)
list(TRANSFORM qel_docs_pages PREPEND ${PROJECT_SOURCE_DIR}/docs/)
list(TRANSFORM qel_docs_pages APPEND .md)
set(qel_docs_inputs ${qel_docs_pages} ${qel_docs_headers}
  ${QELPDMTOS_GENERATED_INCLUDE_DIR}/QELPDMTOSVersion.h)
# doxygen_add_docs writes the configuration (Doxyfile.qel_doxyfile); the run
# itself is a command whose output is the reference's index page, so that a
# build runs Doxygen again when an input changed or when the reference is
# gone (a stamp file would say there is nothing to do).
doxygen_add_docs(qel_doxyfile ${qel_docs_inputs})
set(qel_docs_index ${DOXYGEN_OUTPUT_DIRECTORY}/html/index.html)
add_custom_command(OUTPUT ${qel_docs_index}
  COMMAND Doxygen::doxygen ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile.qel_doxyfile
  DEPENDS ${qel_docs_inputs} ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile.qel_doxyfile
          ${CMAKE_CURRENT_LIST_DIR}/doxygen-comments.awk
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  COMMENT "API reference (Doxygen) in ${DOXYGEN_OUTPUT_DIRECTORY}/html"
  VERBATIM)
set(qel_docs_all "")
if(QELPDMTOS_BUILD_DOCS)
  set(qel_docs_all ALL)
endif()
add_custom_target(docs ${qel_docs_all} DEPENDS ${qel_docs_index})

# The capture build installs its library alone (QELPackaging.cmake).
if(QELPDMTOS_BUILD_DOCS AND NOT QELPDMTOS_CAPTURE)
  install(DIRECTORY ${DOXYGEN_OUTPUT_DIRECTORY}/html
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Development)
endif()
