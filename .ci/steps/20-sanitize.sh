#!/usr/bin/env bash
# The whole native suite built with AddressSanitizer and UndefinedBehaviorSanitizer:
# any report (memory error, leak, undefined behaviour) stops the test and fails it.
set -euo pipefail
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cmake --workflow --preset asan
# A report that some test swallowed still fails the step.
log=build/asan/Testing/Temporary/LastTest.log
if grep -E "ERROR: (Address|Leak)Sanitizer|runtime error:" "${log}"; then
  echo "sanitizer reports in ${log}" >&2
  exit 1
fi
