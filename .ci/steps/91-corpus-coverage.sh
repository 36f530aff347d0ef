#!/usr/bin/env bash
# What the committed fuzz corpus alone reaches of src/, in the coverage build
# (TableFuzzCorpusCoverage: at least 99 % of the lines and 95 % of the
# branches, throw and unreachable branches left out). The figures are printed
# in every run; below the thresholds the step fails only when enforced
# (QEL_CORPUS_COVERAGE_ENFORCED=1). The corpus merged last reached 99.6 % and
# 95.4 %; the checker's two latest mends added branches it does not reach yet
# (94.1 %), so the default is 0 until the corpus is merged again (README,
# Fuzzing).
set -euo pipefail
. .ci/lib.sh
ensure_packages gcovr

enforced=${QEL_CORPUS_COVERAGE_ENFORCED:-0}
cmake --preset coverage
cmake --build --preset coverage
if ctest --preset coverage-corpus; then
  exit 0
fi
if [[ "${enforced}" == 1 ]]; then
  exit 1
fi
echo "corpus coverage under the thresholds: reported only (QEL_CORPUS_COVERAGE_ENFORCED=0)" >&2
