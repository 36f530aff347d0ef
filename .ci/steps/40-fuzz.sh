#!/usr/bin/env bash
# Builds the table fuzzer (preset fuzz: clang, the libraries instrumented for
# coverage and sanitizers) and runs it for a bounded time from the committed
# corpus; any finding (model mismatch, sanitizer report, crash, leak) fails
# the step.
set -euo pipefail
. .ci/lib.sh
ensure_packages clang libclang-rt-14-dev

build=build/fuzz
cmake --workflow --preset fuzz

# New inputs go to a scratch folder; the committed corpus is only read.
work="${build}/corpus"
mkdir -p "${work}" "${build}/artifacts"
# Leaks are checked once, at exit (any block lost by any run is reported
# then and fails the run): libFuzzer's own check after each new input costs a
# heap scan each time. A smaller quarantine and shorter allocation stacks
# keep the heap small enough to fuzz at a useful rate.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:quarantine_size_mb=32:malloc_context_size=8"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Inputs that run long (a table of 10000-record buckets filled past its first
# bucket, a dump of it) cost a hundred ordinary ones: the schedule weighs each
# input's energy by its execution time, so that they are run, but not mostly.
status=0
"${build}/bin/TableFuzzer" -max_total_time="${QEL_FUZZ_SECONDS:-120}" -timeout=30 -detect_leaks=1 \
  -entropic_scale_per_exec_time=1 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="${build}/artifacts/" "${work}" fuzz/corpus >"${build}/fuzz.log" 2>&1 || status=$?
# The progress lines, findings and final figures: executions and exec/s
# (stat::), coverage (cov: edges of the library, ft: features).
grep -E "INITED|DONE|ERROR|SUMMARY|table fuzz|stat::" "${build}/fuzz.log" || true
if ((status != 0)); then
  tail -60 "${build}/fuzz.log" >&2
  echo "fuzzer finding (exit ${status}); see ${build}/fuzz.log and ${build}/artifacts" >&2
  exit 1
fi
