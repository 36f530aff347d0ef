#!/bin/sh
# wine-run.sh PREFIX WINE64 PROGRAM [ARGS...]: runs a Windows program under
# Wine, in the Wine prefix PREFIX (the build tree's own), with WINEDEBUG=-all.
#
# The first run creates the prefix (wineboot). Each run then makes sure that a
# wineserver and Wine's background services are up, started detached from the
# caller's pipes: a service started by the test program itself would inherit
# its output pipe and hold it open for as long as the server lives, and CTest
# would wait for it. The server outlives its last client by a minute, so that
# the many short test programs of a test run share it. A lock serialises all
# of this between tests running in parallel.
set -eu
prefix=$1
wine=$2
shift 2
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko (their installers would only be offered, never needed) and
# no menu builder (nothing here wants desktop entries).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=wineserver

mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    if ! timeout 300 "$wine" wineboot --init </dev/null >"$prefix.log" 2>&1 9>&-; then
      echo "wine-run.sh: wineboot failed, see $prefix.log" >&2
    fi
    # The registry is on disk once the server has gone.
    "$server" -w 9>&-
  fi
  # Status 0: no server was running and this one is new. (What stays behind
  # must not inherit the lock, or it would hold it.)
  if "$server" -p60 </dev/null >/dev/null 2>&1 9>&-; then
    timeout 120 "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"
exec "$wine" "$@"
