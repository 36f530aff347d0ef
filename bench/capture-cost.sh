#!/usr/bin/env bash
# capture-cost.sh PROGRAM [ROUNDS] [FILTER]: what capture costs per call in
# the capture build, with the benchmark program of that build: the same
# benchmarks with capture off and with capture on (QELPDMTOS_CAPTURE naming
# a file in a scratch folder, or /dev/null with QEL_CAPTURE_FILE=/dev/null),
# run alternately ROUNDS times each (default 3), pinned to one core
# (QEL_BENCH_CORE, default 2). Prints per benchmark the medians off and on,
# the difference per call, and the script's size per call. FILTER is a
# --benchmark_filter regex (default: lookups, registrations, removals and
# walks at 10^3 records, first repetition only).
set -euo pipefail
program=$1 rounds=${2:-3}
filter=${3:-'^(LocateHit\.uuid\.warm|LocateMiss\.uuid\.warm|AppendReuse|Remove\.uuid|HistoWalk\.uuid)/table/1000/rep:0/'}
core=${QEL_BENCH_CORE:-2}
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
for ((r = 1; r <= rounds; ++r)); do
  taskset -c "${core}" "${program}" --benchmark_filter="${filter}" \
    --benchmark_out="${work}/off.${r}.json" --benchmark_out_format=json >/dev/null 2>&1
  capture=${QEL_CAPTURE_FILE:-${work}/session.${r}.tos}
  QELPDMTOS_CAPTURE=${capture} taskset -c "${core}" "${program}" --benchmark_filter="${filter}" \
    --benchmark_out="${work}/on.${r}.json" --benchmark_out_format=json >/dev/null 2>&1
  if [[ -f ${capture} && ${capture} != /dev/null ]]; then
    wc -c <"${capture}" >"${work}/size.${r}"
    grep -c ' -> ' "${capture}" >"${work}/calls.${r}"
    rm -f "${capture}"
  fi
done
python3 - "${work}" "${rounds}" <<'PY'
import json, os, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
times = {}
for mode in ("off", "on"):
    for r in range(1, rounds + 1):
        with open(f"{work}/{mode}.{r}.json") as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("run_type", "iteration") == "iteration":
                    times.setdefault(b["name"], {}).setdefault(mode, []).append(b["real_time"])
print(f"{'benchmark':44} {'off ns':>8} {'on ns':>8} {'on - off':>9}  range of the runs")
for name, t in times.items():
    off, on = statistics.median(t["off"]), statistics.median(t["on"])
    spread = f"{min(t['off']):.1f}-{max(t['off']):.1f} / {min(t['on']):.1f}-{max(t['on']):.1f}"
    print(f"{name:44} {off:8.1f} {on:8.1f} {on - off:9.1f}  {spread}")
sizes = [int(open(f"{work}/size.{r}").read()) for r in range(1, rounds + 1)
         if os.path.exists(f"{work}/size.{r}")]
calls = [int(open(f"{work}/calls.{r}").read()) for r in range(1, rounds + 1)
         if os.path.exists(f"{work}/calls.{r}")]
if sizes and calls:
    print(f"script: {statistics.median(calls):.0f} calls, "
          f"{statistics.median(sizes) / statistics.median(calls):.1f} octets per call")
PY
