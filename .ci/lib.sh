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

# start_wine BUILD: the Wine loader and prefix a cross build tree was
# configured with, the prefix created up front (the first start takes longer
# than a test's discovery may), and the Wine server stopped when the calling
# script exits.
start_wine() {
  local build=$1 wine64 prefix server
  wine64=$(sed -n 's/^QEL_WINE64:FILEPATH=//p' "${build}/CMakeCache.txt")
  prefix=$(sed -n 's/^QEL_WINEPREFIX:PATH=//p' "${build}/CMakeCache.txt")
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
