#!/usr/bin/env bash
# run-figures.sh [OUT]: the runs whose CSV files docs/benchmarks.md is written
# from (bench/benchmarks_page.py), into OUT (default docs/figures):
#
#   peers.csv        the benchmark of build/bench, every side, the summary CSV
#   builds-*.csv     the table's own rows in the normal, checked and capture
#                    builds (build/bench, build/bench-checked, build/bench-capture;
#                    the capture build once with capture off, once on), run one
#                    after the other with the same options
#   run.txt          when, on what machine, with which commands
#
# Every run is pinned to one core (QEL_BENCH_CORE, default the last one).
# QEL_BENCH_PEERS and QEL_BENCH_BUILDS give the benchmark's options for the
# two kinds of run. The builds' runs are left out when a build is missing.
set -euo pipefail
out=${1:-docs/figures}
core=${QEL_BENCH_CORE:-$(($(nproc) - 1))}
peers_options=${QEL_BENCH_PEERS:---sizes=1000,10000,100000 --repetitions=3}
builds_options=${QEL_BENCH_BUILDS:---sizes=1000,10000 --repetitions=3 --sides=table}
builds_filter='^(Locate(Hit|Miss)\.uuid\.warm|Locate(Hit|Miss)\.name35\.warm|AppendReuse|Remove\.uuid|HistoWalk\.uuid)/table/'
mkdir -p "${out}"
scratch=$(mktemp -d)
trap 'rm -rf "${scratch}"' EXIT

meta=${out}/run.txt
{
  echo "date: $(date -u +%Y-%m-%d)"
  echo "machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
    "$(nproc) cores, $(awk '/^MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)," \
    "Linux $(uname -r)"
  echo "code: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD -- src include framework bench 2>/dev/null || echo ' with changes')"
  echo "pinned: taskset -c ${core}"
  echo "load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
} >"${meta}"

# run NAME PROGRAM OPTIONS...: one run into OUT/NAME.csv, its command noted.
run() {
  local name=$1 program=$2
  shift 2
  echo "${name}: taskset -c ${core} ${program} $* --summary_csv=${out}/${name}.csv" >>"${meta}"
  taskset -c "${core}" "${program}" "$@" --summary_csv="${out}/${name}.csv" >"${scratch}/${name}.out"
}

# shellcheck disable=SC2086  # the options are words
run peers build/bench/bin/QELPDMTOSBench ${peers_options}
if [[ -x build/bench-checked/bin/QELPDMTOSBench && -x build/bench-capture/bin/QELPDMTOSBench ]]; then
  # shellcheck disable=SC2086
  {
    run builds-normal build/bench/bin/QELPDMTOSBench ${builds_options} --benchmark_filter="${builds_filter}"
    run builds-checked build/bench-checked/bin/QELPDMTOSBench ${builds_options} \
      --benchmark_filter="${builds_filter}"
    run builds-capture-off build/bench-capture/bin/QELPDMTOSBench ${builds_options} \
      --benchmark_filter="${builds_filter}"
    # Capture on, its script on the local disk.
    run builds-capture-on env QELPDMTOS_CAPTURE="${scratch}/session.tos" \
      build/bench-capture/bin/QELPDMTOSBench ${builds_options} --benchmark_filter="${builds_filter}"
  }
fi
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)" >>"${meta}"
echo "figures in ${out}; now: python3 bench/benchmarks_page.py ${out} docs/benchmarks.md"
