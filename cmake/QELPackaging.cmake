# Installation, the CMake and pkg-config packages, and the release archives.
#
# `cmake --install` puts the headers under include/QELPDMTOS (with the
# generated QELPDMTOSVersion.h) and include/QELFramework, both shared
# libraries (versioned) under lib (DLLs under bin, import libraries under
# lib), tosreplay under bin, a CMake package under lib/cmake/QELPDMTOS, so that
# find_package(QELPDMTOS) gives QELPDMTOS::QELPDMTOS and
# QELPDMTOS::QELFramework, and qelpdmtos.pc and qelframework.pc under
# lib/pkgconfig.
#
# Only the two libraries enter the export set: QELPDMTOS takes the compiled
# objects of QELPDMTOS_objects, not the target, so the object library, the
# static variant and the inspector stay build-tree matters. tosreplay links
# test doubles and the inspector statically; none of them is installed.
#
# Three install components, which the Debian packages follow:
#   Runtime      the shared libraries (DLLs), what a program needs to run;
#   Development  headers, import libraries and development links, the CMake
#                and pkg-config packages, the change log, the user's guide
#                with its example programs, and the API reference (HTML,
#                QELDocs.cmake);
#   Tools        tosreplay and its reference.
# The archives (TGZ natively, ZIP for Windows) hold all three.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The capture build is a diagnostic component of its own, installed apart:
# its table library alone (same soname as the normal one) goes into a folder
# of its own, lib/qelpdmtos-capture (bin/qelpdmtos-capture for the DLL), and
# nothing else of the build is installed, so that it never lands over the
# normal library, headers or tool. An application runs against it when the
# loader is pointed at that folder (docs/capture.md); the library finds the
# framework one folder up. Its archive holds that folder only.
if(QELPDMTOS_CAPTURE)
  set(QELPDMTOS_CAPTURE_DIR qelpdmtos-capture)
  if(NOT WIN32 AND NOT APPLE)
    set_target_properties(QELPDMTOS PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  endif()
  install(TARGETS QELPDMTOS
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}/${QELPDMTOS_CAPTURE_DIR} COMPONENT Capture
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${QELPDMTOS_CAPTURE_DIR} COMPONENT Capture
            NAMELINK_SKIP)
  set(CPACK_PACKAGE_NAME QELPDMTOS-capture)
  set(CPACK_PACKAGE_VENDOR "QELPDMTOS developers")
  set(CPACK_PACKAGE_CONTACT "QELPDMTOS developers <qelpdmtos@example.org>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Capture build of the table of objects in session, a diagnostic component")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_STRIP_FILES ON)
  set(CPACK_SOURCE_GENERATOR "")
  set(CPACK_COMPONENTS_ALL Capture)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_GENERATOR TGZ)
  endif()
  include(CPack)
  cpack_add_component(Capture DISPLAY_NAME "Capture library"
    DESCRIPTION "The table library that writes the session it serves as a tosreplay script")
  return()
endif()

set(QELPDMTOS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QELPDMTOS)
set(QELPDMTOS_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The table finds the framework next to itself wherever both are installed,
# and the tool finds both from bin.
if(NOT WIN32 AND NOT APPLE)
  set_target_properties(QELPDMTOS PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(TARGET tosreplay)
    file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(tosreplay PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  endif()
endif()

install(TARGETS QELPDMTOS QELFramework
  EXPORT QELPDMTOSTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
          NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/QELPDMTOS COMPONENT Development
  FILES_MATCHING PATTERN "*.h")
install(FILES ${QELPDMTOS_GENERATED_INCLUDE_DIR}/QELPDMTOSVersion.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/QELPDMTOS COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/framework/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/QELFramework COMPONENT Development
  FILES_MATCHING PATTERN "*.h")
if(TARGET tosreplay)
  install(TARGETS tosreplay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/tosreplay.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Tools)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Development)
# The user's guide, the pages it links to and its programs, with the
# CMakeLists.txt that builds them against the installed package
# (package.examples does).
install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/docs/checked.md
  ${PROJECT_SOURCE_DIR}/docs/capture.md ${PROJECT_SOURCE_DIR}/docs/install.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/cpp/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/cpp COMPONENT Development)

# CMake package.
install(EXPORT QELPDMTOSTargets
  NAMESPACE QELPDMTOS::
  DESTINATION ${QELPDMTOS_INSTALL_CMAKEDIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QELPDMTOSConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QELPDMTOSConfig.cmake
  INSTALL_DESTINATION ${QELPDMTOS_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QELPDMTOSConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/QELPDMTOSConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QELPDMTOSConfigVersion.cmake
  DESTINATION ${QELPDMTOS_INSTALL_CMAKEDIR} COMPONENT Development)

# pkg-config files. Their prefix is found from where the file lies
# (${pcfiledir}), so that one file serves every prefix the tree is installed
# or packaged under (/usr in the Debian packages, wherever an archive is
# unpacked). On ELF platforms Libs also gives the program a run path to that
# lib folder, so that a program built against an unpacked archive finds the
# libraries where they lie, with no LD_LIBRARY_PATH.
file(RELATIVE_PATH QEL_PC_PREFIX_FROM_PCFILEDIR
  /prefix/${QELPDMTOS_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" QEL_PC_PREFIX_FROM_PCFILEDIR "${QEL_PC_PREFIX_FROM_PCFILEDIR}")
if(WIN32 OR APPLE)
  set(QEL_PC_RPATH "")
else()
  set(QEL_PC_RPATH " -Wl,-rpath,\${libdir}")
endif()
foreach(pc qelpdmtos qelframework)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc
    DESTINATION ${QELPDMTOS_INSTALL_PKGCONFIGDIR} COMPONENT Development)
endforeach()

# Release archives: `cpack --preset native` (TGZ and DEB) or
# `cpack --preset windows` (ZIP), from a build of that preset.
set(CPACK_PACKAGE_NAME QELPDMTOS)
set(CPACK_PACKAGE_VENDOR "QELPDMTOS developers")
set(CPACK_PACKAGE_CONTACT "QELPDMTOS developers <qelpdmtos@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Table of objects in session of a CAD system's PDM layer")
set(CPACK_PACKAGE_DESCRIPTION
  "QELPDMTOS maps the UUID key of a PDM entity to the live, reference-counted
object that stands for it in the running CAD session, with its type name and
its history key. It answers lookups, history walks, bulk purges of dead
entries, an integrity check and a dump.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_COMPONENTS_ALL Runtime Development)
if(TARGET tosreplay)
  list(APPEND CPACK_COMPONENTS_ALL Tools)
endif()
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ DEB)
endif()
# Archives: one file, every component, under QELPDMTOS-<version>-<system>/.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

# Debian: one package per component, named as Debian names library packages
# (the runtime package carries the soname's major version, so that two majors
# can be installed side by side), with the dependencies dpkg-shlibdeps finds
# and a shlibs file for the packages that link the library.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps runs in each component's staging folder; the tool's own
# libraries are staged by the runtime component beside it. (The dependency on
# that package comes from the component dependencies below.)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ../Runtime/usr/${CMAKE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libqelpdmtos${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libqelpdmtos-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME qelpdmtos-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)

include(CPack)
cpack_add_component(Runtime DISPLAY_NAME "Libraries"
  DESCRIPTION "The table library and the framework library")
cpack_add_component(Development DISPLAY_NAME "Development files" DEPENDS Runtime
  DESCRIPTION "Headers, link libraries, CMake and pkg-config packages, the user's guide, its examples and the API reference")
if(TARGET tosreplay)
  cpack_add_component(Tools DISPLAY_NAME "Tools" DEPENDS Runtime
    DESCRIPTION "tosreplay, which replays a scripted session against one table")
endif()
