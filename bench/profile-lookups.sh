#!/usr/bin/env bash
# profile-lookups.sh [-n CALLS] [-r RECORDS] [-l OCTETS] [ROW ...]: what one
# call costs the table and each flat map, in instructions and in data-cache
# misses, from callgrind's cache model: Locate for the lookup rows, and for
# the rows Remove.*, AppendFresh, HistoWalk.* and ColdWalk the operation's own
# entry points (a walk's first and next steps, per whole walk).
#
# For every ROW (a benchmark of QELPDMTOSBench; default: warm and cold hits
# and misses by bare UUID and by 31-octet name) and every side (table and the
# two flat maps, plain or grouped), the benchmark program fills that side
# alone at RECORDS records (default 10000) and runs that row alone for
# exactly CALLS calls (default 100000, --iterations; a cold row makes its
# usual passes over its query list, each after the caches were flushed, and
# its counts divide by the calls the run reports), and callgrind collects
# only inside that side's entry points (the table's through the shared
# library, as users call it; the objects' calls included, as on every side;
# QELPDMTOS_BENCH_PROFILE leaves out the lookups that check each fill). The
# cache model is one core of the machine this was written on: a 48 KiB,
# 12-way first level and, as the last level, the core's own
# 1 MiB, 8-way second level (-l sets its size in octets, 8-way; 33554432
# models the shared 32 MiB third level instead). The model knows nothing of
# the other cores, of the page tables, nor of the hardware prefetchers, and
# its counts are per call and exact: no need to pin or repeat. Needs valgrind.
#
# Columns: instructions, first-level data misses and last-level data misses
# per call, then the places of the table's memory the benchmark counts
# ("visited", BenchWorld.h) for the table's rows.
set -euo pipefail
calls=100000 records=10000 last=1048576
while getopts 'n:r:l:' option; do
  case ${option} in
    n) calls=${OPTARG} ;;
    r) records=${OPTARG} ;;
    l) last=${OPTARG} ;;
    *) echo "usage: $0 [-n CALLS] [-r RECORDS] [-l OCTETS] [ROW ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
rows=("$@")
((${#rows[@]})) || rows=(LocateHit.uuid.warm LocateHit.name31.warm LocateMiss.uuid.warm
  LocateMiss.name31.warm LocateHit.uuid.cold LocateHit.name31.cold LocateMiss.uuid.cold
  LocateMiss.name31.cold)
program=build/bench/bin/QELPDMTOSBench
[[ -x ${program} ]] || { echo "$0: ${program}: build the bench preset first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "$0: valgrind is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

# The entry points a row's operation goes through (callgrind collects inside
# them), and the sides that run it: the plain flat maps for the lookups, the
# grouped ones for the rest.
entries_of() {
  case $1 in
    Locate*) echo Locate ;;
    Remove*) echo "Remove(_SEQUENCE_octet" ;;
    AppendFresh*) echo "Append(_SEQUENCE_octet" ;;
    HistoWalk* | ColdWalk*) echo LocateFirstForHisto LocateNextForHisto ;;
    *) echo "$0: ${row}: no entry point known for it" >&2; exit 2 ;;
  esac
}
sides_of() {
  case $1 in
    Locate*) echo "table:QELPDMTOSManager boost:qelbench::FlatTable<qelbench::BoostFlat>" \
      "absl:qelbench::FlatTable<qelbench::AbslFlat>" ;;
    *) echo "table:QELPDMTOSManager gboost:qelbench::GroupedTable<qelbench::BoostFlat>" \
      "gabsl:qelbench::GroupedTable<qelbench::AbslFlat>" ;;
  esac
}

echo "Per call (a walk: per whole walk), ${calls} calls, ${records} records, last level ${last} octets"
printf '%-24s %-10s %12s %10s %10s %8s\n' row side instructions "L1 miss" "LL miss" visited
for row in "${rows[@]}"; do
  # A Remove row removes each key of its pool once (12000 keys, BenchWorld.cpp
  # kPoolSize); past that its calls would find their records gone and count
  # as misses.
  if [[ ${row} == Remove* ]] && ((calls > 12000)); then
    echo "$0: ${row}: at most 12000 calls (-n), the removal pool" >&2
    exit 2
  fi
  read -r -a entries < <(entries_of "${row}")
  for side in $(sides_of "${row}"); do
    name=${side%%:*} class=${side#*:}
    toggles=()
    # Callgrind's collection toggles at each entry into a matching function:
    # the public Remove and Append name their key (the table's private
    # Remove and Append, which they call, would toggle it off again).
    for entry in "${entries[@]}"; do
      [[ ${entry} == *"("* ]] || entry+="("
      toggles+=("--toggle-collect=${class}::${entry}*")
    done
    out="${work}/${row}.${name}"
    QELPDMTOS_BENCH_PROFILE=1 valgrind --tool=callgrind --cache-sim=yes --D1=49152,12,64 \
      --LL="${last},8,64" --callgrind-out-file="${out}" "${toggles[@]}" \
      "${program}" --sizes="${records}" --repetitions=1 --iterations="${calls}" \
      --sides="${name}" --benchmark_filter="^${row}/${name}/" --summary_csv="${out}.csv" \
      >"${out}.log" 2>&1 ||
      { cat "${out}.log" >&2; exit 1; }
    # events: Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw
    read -r ir d1 ll < <(awk '$1 == "summary:" || $1 == "totals:" { print $2, $6 + $7, $9 + $10; exit }' "${out}")
    read -r visited made < <(awk -F, -v r="${row}" -v s="${name}" \
      '$1 == r && $3 == s { print $7, $10 }' "${out}.csv")
    awk -v row="${row}" -v side="${name}" -v ir="${ir}" -v d1="${d1}" -v ll="${ll}" \
      -v c="${made:-${calls}}" -v v="${visited:--1}" 'BEGIN {
        printf "%-24s %-10s %12.1f %10.2f %10.2f %8s\n", row, side, ir / c, d1 / c, ll / c,
          v < 0 ? "-" : sprintf("%.2f", v)
      }'
  done
done
