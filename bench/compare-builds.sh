#!/usr/bin/env bash
# compare-builds.sh NORMAL CHECKED [ROUNDS] [FILTER]: the cost of one build of
# the table against another (the checked build against the normal one), with
# the benchmark program of each. Both run pinned to one core, alternately,
# ROUNDS times each (default 5); the ratio per benchmark is the median of the
# second over the median of the first. FILTER is a --benchmark_filter regex
# (default: Locate of a present UUID at 10^3, 10^4 and 10^6 records).
# QEL_BENCH_CORE names the core (default 2): pick one nothing else runs on.
set -euo pipefail
normal=$1 checked=$2 rounds=${3:-5}
filter=${4:-'^LocateHit\.uuid\.warm/table/(1000|10000|1000000)/'}
core=${QEL_BENCH_CORE:-2}
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
for ((r = 1; r <= rounds; ++r)); do
  for build in normal checked; do
    program=${normal}
    [[ ${build} == checked ]] && program=${checked}
    taskset -c "${core}" "${program}" --benchmark_filter="${filter}" \
      --benchmark_out="${work}/${build}.${r}.json" --benchmark_out_format=json >/dev/null
  done
done
python3 - "${work}" "${rounds}" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
times = {}
for build in ("normal", "checked"):
    for r in range(1, rounds + 1):
        with open(f"{work}/{build}.{r}.json") as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("run_type", "iteration") == "iteration":
                    times.setdefault(b["name"], {}).setdefault(build, []).append(b["real_time"])
print(f"{'benchmark':40} {'normal ns':>10} {'checked ns':>10} {'ratio':>7}  range of the runs")
for name, t in times.items():
    n, c = statistics.median(t["normal"]), statistics.median(t["checked"])
    spread = f"{min(t['normal']):.1f}-{max(t['normal']):.1f} / {min(t['checked']):.1f}-{max(t['checked']):.1f}"
    print(f"{name:40} {n:10.1f} {c:10.1f} {c / n:7.3f}  {spread}")
PY
