#!/usr/bin/env bash
# The benchmark builds by the command of docs/benchmarks.md and runs in
# quick mode to its ratio summary, with its peers (absl; Boost 1.81 or later,
# its flat map and Boost.Intrusive: libboost1.81-dev, which replaces the
# default libboost-dev). The packages are listed once, in bench/packages.txt.
# Timings are not judged here: CI machines are too noisy.
set -euo pipefail
. .ci/lib.sh
# shellcheck disable=SC2046  # one package a word
ensure_packages $(cat bench/packages.txt)
cmake --workflow --preset bench
out=$(mktemp)
trap 'rm -f "$out"' EXIT
timeout 120 ./build/bench/bin/QELPDMTOSBench --quick >"$out"
grep -q '^Summary: table against its peers' "$out"
sed -n '/^Summary/,$p' "$out"
