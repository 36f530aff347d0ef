#!/usr/bin/env bash
# The 64-bit Windows build: cross-compiled with mingw-w64 (preset windows),
# then its whole test suite run under Wine, death tests left out (the test
# preset filters them); then the release .zip (cpack --preset windows), its
# file list, and the unpacked archive tried as a Windows team would: its
# tosreplay.exe run under Wine on the example session with the DLLs beside it,
# and the package consumer built with the mingw toolchain against the
# archive's CMake package and run under Wine; the archive carries the user's
# guide and the API reference.
set -euo pipefail
. .ci/lib.sh
# googletest: the sources the cross build compiles GoogleTest from.
ensure_packages g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine64 unzip \
  doxygen

cmake --preset windows
cmake --build --preset windows

start_wine build/windows

ctest --preset windows

rm -f build/packages/QELPDMTOS-*-win64.zip
cpack --preset windows
cache=build/windows/CMakeCache.txt
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "${cache}")
wine64=$(sed -n 's/^QEL_WINE64:FILEPATH=//p' "${cache}")
prefix=$(sed -n 's/^QEL_WINEPREFIX:PATH=//p' "${cache}")
zip=build/packages/QELPDMTOS-${version}-win64.zip
zip_files=$(unzip -l "${zip}")
echo "${zip_files}"
for doc in guide.md html/index.html; do
  grep -q "/share/doc/QELPDMTOS/${doc}\$" <<<"${zip_files}" ||
    { echo "${zip} lacks share/doc/QELPDMTOS/${doc}" >&2; exit 1; }
done
scratch=build/packages/try-windows
rm -rf "${scratch}" && mkdir -p "${scratch}"
unzip -q "${zip}" -d "${scratch}"
repo=$PWD
(cd "${scratch}" &&
  cmake -DTOSREPLAY="${repo}/${scratch}/QELPDMTOS-${version}-win64/bin/tosreplay.exe" \
        "-DEMULATOR=/bin/sh|${repo}/cmake/wine-run.sh|${prefix}|${wine64}" \
        -DSCRIPT=axle-session.tos -DWORKDIR="${repo}/examples" -DEXPECT_EXIT=0 \
        -DEXPECTED_OUTPUT="${repo}/examples/axle-session.expected" \
        -P "${repo}/examples/RunReplay.cmake")
echo "tosreplay.exe from ${zip##*/}: axle session as expected"
consumer=${scratch}/consumer
ctest --build-and-test tests/package/consumer "${consumer}" --build-generator Ninja \
  --build-options "-DCMAKE_TOOLCHAIN_FILE=${repo}/cmake/toolchain-mingw64.cmake" \
                  "-DQELPDMTOS_DIR=${repo}/${scratch}/QELPDMTOS-${version}-win64/lib/cmake/QELPDMTOS" \
                  -DCMAKE_BUILD_TYPE=Release \
  --test-command sh "${repo}/cmake/wine-run.sh" "${prefix}" "${wine64}" \
                 "${repo}/${consumer}/QELPDMTOSConsumer.exe"
