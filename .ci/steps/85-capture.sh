#!/usr/bin/env bash
# The capture build, native and for 64-bit Windows, each with its whole test
# suite and its round trips (every example session, 500 random sessions and
# the planted changes replayed under tosreplay --verify); then the normal
# library against the capture library: the same exports, and nothing of
# capture in the normal one (its own QELPDMTOS.symbols test checks that too).
set -euo pipefail
. .ci/lib.sh
ensure_packages g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine64

cmake --workflow --preset capture
cmake --preset native
cmake --build --preset native --target QELPDMTOS
diff <(nm -D --defined-only build/native/lib/libQELPDMTOS.so | awk '{print $3}' | sort) \
     <(nm -D --defined-only build/capture/lib/libQELPDMTOS.so | awk '{print $3}' | sort)

cmake --preset windows-capture
cmake --build --preset windows-capture
start_wine build/windows-capture
ctest --preset windows-capture
