#!/usr/bin/env bash
# The capture build, native and for 64-bit Windows, each with its whole test
# suite and its round trips (every example session, 500 random sessions, the
# guide's diagnostics program and the planted changes replayed under
# tosreplay --verify); then the normal library against the capture library:
# the same exports, and nothing of capture in the normal one (its own
# QELPDMTOS.symbols test checks that too); then the capture build installed
# beside a normal install and tried as docs/capture.md and docs/guide.md say,
# natively and under Wine.
set -euo pipefail
. .ci/lib.sh

cmake --workflow --preset capture
cmake --preset native
cmake --build --preset native --target QELPDMTOS
diff <(nm -D --defined-only build/native/lib/libQELPDMTOS.so | awk '{print $3}' | sort) \
     <(nm -D --defined-only build/capture/lib/libQELPDMTOS.so | awk '{print $3}' | sort)

# Installed apart: the capture build installed over a normal install of the
# same version adds its library in a folder of its own and leaves the normal
# one as it was; the guide's programs, built against the installed package,
# run against the capture library by the command of docs/guide.md and
# write scripts that tosreplay --verify replays; the capture archive holds
# the capture folder alone, the normal install nothing of capture.
scratch=build/capture-install
rm -rf "${scratch}"
prefix=${PWD}/${scratch}/prefix
cmake --build --preset native
cmake --install build/native --prefix "${prefix}" >/dev/null
libdir=$(cache_value build/native CMAKE_INSTALL_LIBDIR)
[[ ! -e ${prefix}/${libdir}/qelpdmtos-capture ]] ||
  { echo "the normal install holds the capture folder" >&2; exit 1; }
normal_library=$(readlink -f "${prefix}/${libdir}/libQELPDMTOS.so.1")
cp "${normal_library}" "${scratch}/normal-library"
cmake --install build/capture --prefix "${prefix}"
cmp "${normal_library}" "${scratch}/normal-library" ||
  { echo "installing the capture build changed the normal library" >&2; exit 1; }
capture_dir=${prefix}/${libdir}/qelpdmtos-capture
echo "the capture install:"
cat build/capture/install_manifest.txt && echo
if grep -qv "^${capture_dir}/" build/capture/install_manifest.txt; then
  echo "the capture install put files outside ${capture_dir}" >&2
  exit 1
fi
[[ -e ${capture_dir}/libQELPDMTOS.so.1 ]] || { echo "no ${capture_dir}/libQELPDMTOS.so.1" >&2; exit 1; }
cmake -S "${prefix}/share/doc/QELPDMTOS/examples/cpp" -B "${scratch}/examples" -G Ninja \
  -DCMAKE_PREFIX_PATH="${prefix}" >/dev/null
cmake --build "${scratch}/examples"
# Registration.cpp lets an object's exception pass through the table, which a
# script records as "-> exception" and a replay's objects cannot raise.
for program in "${scratch}"/examples/example_*; do
  [[ ${program} == */example_Registration ]] && continue
  script=${scratch}/$(basename "${program}").tos
  QELPDMTOS_CAPTURE=${script} LD_LIBRARY_PATH=${capture_dir} "${program}" >/dev/null
  grep -q ' -> ' "${script}" || { echo "${program}: its script records no call" >&2; exit 1; }
  "${prefix}/bin/tosreplay" --verify "${script}" >"${script}.replay" ||
    { cat "${script}.replay"; echo "${script} does not replay under --verify" >&2; exit 1; }
  echo "$(basename "${program}"): $(grep -c ' -> ' "${script}") calls captured and verified"
done

version=$(cache_value build/capture CMAKE_PROJECT_VERSION)
archive=build/packages/QELPDMTOS-capture-${version}-Linux.tar.gz
rm -f "${archive}"
cpack --preset capture
tar -tzf "${archive}"
if tar -tzf "${archive}" | grep -v '/$' | grep -qv "/${libdir}/qelpdmtos-capture/"; then
  echo "${archive} holds more than the capture folder" >&2
  exit 1
fi

windows_suite windows-capture

# The Windows capture archive: the DLL in its folder, nothing else.
zip=build/packages/QELPDMTOS-capture-${version}-win64.zip
rm -f "${zip}"
cpack --preset windows-capture
zip_files=$(python3 -m zipfile -l "${zip}" | awk 'NR > 1 {print $1}')
echo "${zip_files}"
grep -q '/bin/qelpdmtos-capture/QELPDMTOS.dll$' <<<"${zip_files}" ||
  { echo "${zip} lacks bin/qelpdmtos-capture/QELPDMTOS.dll" >&2; exit 1; }
if grep -v '/$' <<<"${zip_files}" | grep -qv '/bin/qelpdmtos-capture/'; then
  echo "${zip} holds more than the capture folder" >&2
  exit 1
fi

# The same on Windows, as the guide says: a guide program built with the
# mingw toolchain against a normal install of the Windows build, the capture
# DLL copied beside it in place of the normal one, run under Wine with
# QELPDMTOS_CAPTURE set; its script replays under the package's tosreplay.exe
# --verify.
cmake --preset windows >/dev/null
cmake --build --preset windows
repo=${PWD}
win=${repo}/build/capture-install/windows
rm -rf "${win}"
cmake --install build/windows --prefix "${win}/prefix" >/dev/null
cmake --install build/windows-capture --prefix "${win}/prefix" >/dev/null
wine64=$(cache_value build/windows QEL_WINE64)
wine_prefix=$(cache_value build/windows QEL_WINEPREFIX)
cmake -S "${win}/prefix/share/doc/QELPDMTOS/examples/cpp" -B "${win}/examples" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="${repo}/cmake/toolchain-mingw64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DQELPDMTOS_DIR="${win}/prefix/lib/cmake/QELPDMTOS" >/dev/null
cmake --build "${win}/examples" --target example_Diagnostics
cp "${win}/prefix/bin/qelpdmtos-capture/QELPDMTOS.dll" "${win}/examples/QELPDMTOS.dll"
(cd "${win}/examples" &&
  QELPDMTOS_CAPTURE=session.tos sh "${repo}/cmake/wine-run.sh" "${wine_prefix}" "${wine64}" \
    example_Diagnostics.exe >/dev/null &&
  grep -q ' -> ' session.tos &&
  sh "${repo}/cmake/wine-run.sh" "${wine_prefix}" "${wine64}" \
    "${win}/prefix/bin/tosreplay.exe" --verify session.tos >session.replay) ||
  { cat "${win}/examples/session.replay" 2>/dev/null
    echo "the Windows capture of example_Diagnostics.exe does not replay under --verify" >&2
    exit 1; }
echo "example_Diagnostics.exe: $(grep -c ' -> ' "${win}/examples/session.tos") calls captured under Wine and verified"
