# shellcheck shell=bash
# Helpers for the CI steps.

# ensure_packages PKG...: installs the Debian packages that are not installed.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    # Another install may hold the package lock for a while: wait for it.
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
      "${missing[@]}"
  fi
}

# cache_value BUILD NAME: the value of NAME in the CMake cache of the build
# tree BUILD (empty when it is not set).
cache_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# start_wine BUILD: the Wine loader and prefix a cross build tree was
# configured with, the prefix created up front (the first start takes longer
# than a test's discovery may), and the Wine server stopped when the calling
# script exits.
start_wine() {
  local build=$1 wine64 prefix server
  wine64=$(cache_value "${build}" QEL_WINE64)
  prefix=$(cache_value "${build}" QEL_WINEPREFIX)
  if [[ -z "${wine64}" || "${wine64}" == *NOTFOUND ]]; then
    echo "no wine64 loader found" >&2
    return 1
  fi
  server="$(dirname "${wine64}")/wineserver"
  [[ -x "${server}" ]] || server=wineserver
  # shellcheck disable=SC2064  # the values are fixed now, on purpose
  trap "WINEPREFIX='${prefix}' '${server}' -k 2>/dev/null || true" EXIT
  timeout 600 sh cmake/wine-run.sh "${prefix}" "${wine64}" cmd /c exit
}

# windows_suite PRESET: the 64-bit Windows cross build of the configure,
# build and test presets PRESET, its tests run under Wine (the Wine server
# left running for the rest of the calling script).
windows_suite() {
  local preset=$1
  # googletest: the sources the cross build compiles GoogleTest from.
  ensure_packages g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine64
  cmake --preset "${preset}"
  cmake --build --preset "${preset}"
  start_wine "build/${preset}"
  # Now and then Wine ends a program at once, before it runs, saying nothing
  # (seen with many started together); a test that fails is run once more,
  # so a real failure still fails, twice.
  ctest --preset "${preset}" --repeat until-pass:2
}

# replay_archive TOOL [EMULATOR]: the tosreplay of an unpacked release archive
# replays the example session with the archive's libraries, its output as
# expected. TOOL is a path from the top of the tree; a cross build's tool runs
# through EMULATOR (its words joined by "|"). On a mismatch the output is left
# beside the tool.
replay_archive() {
  local tool=$1 emulator=${2:-} repo=$PWD
  (cd "$(dirname "${tool}")" &&
    cmake -DTOSREPLAY="${repo}/${tool}" "-DEMULATOR=${emulator}" \
          -DSCRIPT=axle-session.tos -DWORKDIR="${repo}/examples" -DEXPECT_EXIT=0 \
          -DEXPECTED_OUTPUT="${repo}/examples/axle-session.expected" \
          -P "${repo}/examples/RunReplay.cmake") || return
  echo "${tool}: axle session as expected"
}
