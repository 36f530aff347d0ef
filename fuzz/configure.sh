#!/usr/bin/env bash
# configure.sh BUILD [CMAKE_ARG...]: configures BUILD as the libFuzzer build of
# the tree this script lies in: clang, the libraries instrumented for coverage
# feedback and for the address and undefined-behaviour sanitizers (the
# test-only code and the fuzzer's own driver and model left without feedback,
# fuzz/uninstrumented.txt). Used by the CI fuzz step and the mutation run.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
flags+=" -fsanitize-coverage-ignorelist=${source_dir}/fuzz/uninstrumented.txt"
cmake -S "${source_dir}" -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="${flags}" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DQELPDMTOS_BUILD_FUZZ=ON -DQELPDMTOS_SANITIZED=ON -DQELPDMTOS_BUILD_TOOLS=OFF \
  -DQELPDMTOS_WARNINGS_AS_ERRORS=ON "$@"
