#!/usr/bin/env bash
# The benchmark builds by its README command and runs in quick mode to its
# ratio summary, with its peers (absl; Boost 1.81 or later, its flat map and
# Boost.Intrusive: libboost1.81-dev, which replaces the default libboost-dev).
# Timings are not judged here: CI machines are too noisy.
set -euo pipefail
. .ci/lib.sh
ensure_packages libbenchmark-dev libabsl-dev libboost1.81-dev
cmake --workflow --preset bench
out=$(mktemp)
trap 'rm -f "$out"' EXIT
timeout 120 ./build/bench/bin/QELPDMTOSBench --quick >"$out"
grep -q '^Summary: table against its peers' "$out"
sed -n '/^Summary/,$p' "$out"
