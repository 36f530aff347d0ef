#!/usr/bin/env bash
# The benchmark builds by its README command and runs in quick mode to its
# ratio summary, with its peers (absl, Boost.Intrusive). Timings are not
# judged here: CI machines are too noisy.
set -euo pipefail
. .ci/lib.sh
ensure_packages libbenchmark-dev libabsl-dev libboost-dev
cmake --workflow --preset bench
out=$(mktemp)
trap 'rm -f "$out"' EXIT
timeout 120 ./build/bench/bin/QELPDMTOSBench --quick >"$out"
grep -q '^Summary: table against its peers' "$out"
sed -n '/^Summary/,$p' "$out"
