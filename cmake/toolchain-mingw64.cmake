# Cross build for 64-bit Windows with the mingw-w64 toolchain (x86_64-w64-mingw32,
# posix threading variant: GoogleTest needs std::thread and std::mutex).
#
# The language runtime is linked statically into every DLL and program
# (libgcc, libstdc++, winpthread), so a build folder runs as it is: the only
# DLLs loaded besides the system's are the project's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QEL_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QEL_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QEL_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QEL_MINGW_TRIPLE}-windres)
find_program(QEL_MINGW_OBJDUMP NAMES ${QEL_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${QEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static: the runtime archives are preferred to their DLLs (this also takes
# winpthread, which the posix libstdc++ needs, from its archive).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine's 64-bit loader, which Debian's packaging keeps
# off PATH, through wine-run.sh: a Wine prefix created on first use (the build
# tree's own unless QEL_WINEPREFIX names one; the Windows presets share one
# beside their trees, since a prefix takes several hundred megabytes), and
# WINEDEBUG=-all.
find_program(QEL_WINE64 NAMES wine64
  PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine /usr/lib64/wine /opt/wine-stable/bin
  NO_CMAKE_FIND_ROOT_PATH)
set(QEL_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "Wine prefix of this build tree")
if(QEL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    /bin/sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${QEL_WINEPREFIX} ${QEL_WINE64})
else()
  message(STATUS "No wine64 loader found: the Windows programs build but do not run (apt-get install wine64)")
endif()
