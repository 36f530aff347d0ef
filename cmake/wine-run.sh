#!/bin/sh
# wine-run.sh PREFIX WINE64 PROGRAM [ARGS...]: runs a Windows program under
# Wine, in the Wine prefix PREFIX, with WINEDEBUG=-all.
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
  # A prefix whose creation failed half-way is made again from nothing, once;
  # a second failure is shown whole (the log, and the space left on its disk,
  # the usual cause), since the build tree may be gone by the time anyone looks.
  for attempt in 1 2; do
    [ ! -f "$prefix/system.reg" ] || break
    rm -rf "$prefix"
    status=0
    timeout 300 "$wine" wineboot --init </dev/null >"$prefix.log" 2>&1 9>&- || status=$?
    # The registry is on disk once the server has gone.
    "$server" -w 9>&- || true
    [ "$status" -ne 0 ] || [ ! -f "$prefix/system.reg" ] || break
    echo "wine-run.sh: wineboot failed (status $status, attempt $attempt), see $prefix.log" >&2
    if [ "$attempt" -eq 2 ]; then
      tail -n 40 "$prefix.log" >&2 || true
      df -h "$(dirname "$prefix")" >&2 || true
    fi
  done
  # Status 0: no server was running and this one is new. (What stays behind
  # must not inherit the lock, or it would hold it.)
  if "$server" -p60 </dev/null >/dev/null 2>&1 9>&-; then
    timeout 120 "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"
exec "$wine" "$@"
