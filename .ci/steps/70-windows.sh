#!/usr/bin/env bash
# The 64-bit Windows build: cross-compiled with mingw-w64 (preset windows),
# then its whole test suite run under Wine, death tests left out (the test
# preset filters them).
set -euo pipefail
. .ci/lib.sh
# googletest: the sources the cross build compiles GoogleTest from.
ensure_packages g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine64

cmake --preset windows
cmake --build --preset windows

start_wine build/windows

ctest --preset windows
