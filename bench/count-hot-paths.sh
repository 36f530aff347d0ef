#!/usr/bin/env bash
# count-hot-paths.sh [-n CALLS] [-r RECORDS] [PROGRAM ...]: instructions per
# call of the table's hot paths, counted by callgrind.
#
# Each PROGRAM is a QELPDMTOSHotPathCount (default: the bench preset's,
# build/bench/bin/QELPDMTOSHotPathCount); several give one column each, for a
# build before and after a change. For every hot path, the program fills a
# table of RECORDS records (default 10000) and makes CALLS calls (default
# 100000) of one entry point; callgrind collects only while inside that entry
# point (--toggle-collect), so the count is the library's own instructions
# per call, callees included, without the caller's loop. The counts are exact
# and repeatable: no need to pin or repeat. Needs valgrind.
set -euo pipefail
calls=100000 records=10000
while getopts 'n:r:' option; do
  case ${option} in
    n) calls=${OPTARG} ;;
    r) records=${OPTARG} ;;
    *) echo "usage: $0 [-n CALLS] [-r RECORDS] [PROGRAM ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
programs=("$@")
((${#programs[@]})) || programs=(build/bench/bin/QELPDMTOSHotPathCount)
command -v valgrind >/dev/null || { echo "$0: valgrind is needed" >&2; exit 1; }
for program in "${programs[@]}"; do
  [[ -x ${program} ]] || { echo "$0: ${program}: no such program" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

# Hot path, its entry point.
paths=(
  "locate-hit Locate"
  "locate-miss Locate"
  "locate-hit-name Locate"
  "locate-miss-name Locate"
  "walk-first LocateFirstForHisto"
  "walk-next LocateNextForHisto"
  "walk-first-name LocateFirstForHisto"
  "walk-next-name LocateNextForHisto"
)

echo "Instructions per call, ${calls} calls, ${records} records"
printf '%-18s %-22s' "hot path" "entry point"
for ((p = 0; p < ${#programs[@]}; ++p)); do printf ' %12s' "program $((p + 1))"; done
echo
for path in "${paths[@]}"; do
  read -r operation entry <<<"${path}"
  printf '%-18s %-22s' "${operation}" "${entry}"
  for ((p = 0; p < ${#programs[@]}; ++p)); do
    out="${work}/${operation}.${p}"
    valgrind --tool=callgrind --callgrind-out-file="${out}" \
      --toggle-collect="QELPDMTOSManager::${entry}(*" \
      "${programs[p]}" "${operation}" "${calls}" "${records}" >"${out}.log" 2>&1 ||
      { echo; cat "${out}.log" >&2; exit 1; }
    total=$(awk '$1 == "totals:" || $1 == "summary:" { print $2; exit }' "${out}")
    printf ' %12s' "$(awk -v t="${total}" -v c="${calls}" 'BEGIN { printf "%.1f", t / c }')"
  done
  echo
done
for ((p = 0; p < ${#programs[@]}; ++p)); do echo "program $((p + 1)): ${programs[p]}"; done
