#!/usr/bin/env bash
# The whole native suite built with AddressSanitizer and UndefinedBehaviorSanitizer:
# any report (memory error, leak, undefined behaviour) stops the test and fails it.
set -euo pipefail
# The sanitizers' options are the asan test preset's (CMakePresets.json).
cmake --workflow --preset asan
# A report that some test swallowed still fails the step.
log=build/asan/Testing/Temporary/LastTest.log
if grep -E "ERROR: (Address|Leak)Sanitizer|runtime error:" "${log}"; then
  echo "sanitizer reports in ${log}" >&2
  exit 1
fi
