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

wine64=$(sed -n 's/^QEL_WINE64:FILEPATH=//p' build/windows/CMakeCache.txt)
prefix=$(sed -n 's/^QEL_WINEPREFIX:PATH=//p' build/windows/CMakeCache.txt)
if [[ -z "${wine64}" || "${wine64}" == *NOTFOUND ]]; then
  echo "no wine64 loader found" >&2
  exit 1
fi
# Once, up front: the first start creates the Wine prefix, which takes longer
# than a test's discovery may. The server started here is stopped at the end.
server="$(dirname "${wine64}")/wineserver"
[[ -x "${server}" ]] || server=wineserver
trap 'WINEPREFIX="${prefix}" "${server}" -k 2>/dev/null || true' EXIT
timeout 600 sh cmake/wine-run.sh "${prefix}" "${wine64}" cmd /c exit

ctest --preset windows
