#!/usr/bin/env bash
# configure.sh BUILD [CMAKE_ARG...]: configures BUILD as the libFuzzer build of
# the tree this script lies in, with the fuzz preset (clang, the libraries
# instrumented for coverage feedback and the sanitizers). Used by the
# mutation run, which keeps one fuzz build per worker.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "$1")
shift
cd "${source_dir}"
cmake --preset fuzz -B "${build}" "$@"
