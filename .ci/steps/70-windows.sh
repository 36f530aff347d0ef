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
# doxygen: the API reference the archive carries.
ensure_packages unzip doxygen

windows_suite windows

rm -f build/packages/QELPDMTOS-*-win64.zip
cpack --preset windows
version=$(cache_value build/windows CMAKE_PROJECT_VERSION)
wine64=$(cache_value build/windows QEL_WINE64)
prefix=$(cache_value build/windows QEL_WINEPREFIX)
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
replay_archive "${scratch}/QELPDMTOS-${version}-win64/bin/tosreplay.exe" \
  "/bin/sh|${repo}/cmake/wine-run.sh|${prefix}|${wine64}"
consumer=${scratch}/consumer
ctest --build-and-test tests/package/consumer "${consumer}" --build-generator Ninja \
  --build-options "-DCMAKE_TOOLCHAIN_FILE=${repo}/cmake/toolchain-mingw64.cmake" \
                  "-DQELPDMTOS_DIR=${repo}/${scratch}/QELPDMTOS-${version}-win64/lib/cmake/QELPDMTOS" \
                  -DCMAKE_BUILD_TYPE=Release \
  --test-command sh "${repo}/cmake/wine-run.sh" "${prefix}" "${wine64}" \
                 "${repo}/${consumer}/QELPDMTOSConsumer.exe"
