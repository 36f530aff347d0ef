#!/usr/bin/env bash
# What the committed fuzz corpus alone reaches of src/, in the coverage build
# (TableFuzzCorpusCoverage: at least 99 % of the lines and 95 % of the
# branches, throw and unreachable branches left out). The figures are printed
# in every run, and the step fails below the thresholds; a run that must go on
# whatever the corpus reaches (while it is being merged again) sets
# QEL_CORPUS_COVERAGE_ENFORCED=0.
set -euo pipefail
. .ci/lib.sh
ensure_packages gcovr

enforced=${QEL_CORPUS_COVERAGE_ENFORCED:-1}
cmake --preset coverage
cmake --build --preset coverage
if ctest --preset coverage-corpus; then
  exit 0
fi
if [[ "${enforced}" == 1 ]]; then
  exit 1
fi
echo "corpus coverage under the thresholds: reported only (QEL_CORPUS_COVERAGE_ENFORCED=0)" >&2
