# Installation and the CMake package: `cmake --install` puts the headers under
# include/QELPDMTOS and include/QELFramework, both shared libraries (versioned)
# under lib (DLLs under bin), and a package under lib/cmake/QELPDMTOS, so that
# find_package(QELPDMTOS) gives QELPDMTOS::QELPDMTOS and QELPDMTOS::QELFramework.
#
# Only the two libraries enter the export set: QELPDMTOS takes the compiled
# objects of QELPDMTOS_objects, not the target, so the object library, the
# static variant and the inspector stay build-tree matters.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QELPDMTOS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QELPDMTOS)

# The table finds the framework next to itself wherever both are installed.
if(NOT WIN32 AND NOT APPLE)
  set_target_properties(QELPDMTOS PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS QELPDMTOS QELFramework
  EXPORT QELPDMTOSTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/QELPDMTOS FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/framework/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/QELFramework FILES_MATCHING PATTERN "*.h")

install(EXPORT QELPDMTOSTargets
  NAMESPACE QELPDMTOS::
  DESTINATION ${QELPDMTOS_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QELPDMTOSConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QELPDMTOSConfig.cmake
  INSTALL_DESTINATION ${QELPDMTOS_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QELPDMTOSConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/QELPDMTOSConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QELPDMTOSConfigVersion.cmake
  DESTINATION ${QELPDMTOS_INSTALL_CMAKEDIR})
