#!/usr/bin/env bash
# Mutation testing in CI: the operators' own tests, then a fixed sample of
# mutants of src/ (five drawn with one seed from the mutants at lines the
# suite executes), each built and run against the test suite alone (and,
# should one survive it, against the suite in the asan build, which sees an
# octet written past its room); any survivor fails the step. The whole run, with the fuzzer, takes far longer
# than CI has: docs/mutation.md.
set -euo pipefail
. .ci/lib.sh
ensure_packages gcovr

python3 -m unittest discover -s tools/mutation -p 'test_*.py'
python3 tools/mutation/run.py -j 2 --sample 5 --seed "${QEL_MUTATION_SEED:-5}" --fuzz-seconds 0 \
  --sanitize --fail-on-survivor
