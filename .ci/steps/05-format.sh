#!/usr/bin/env bash
# Every C++ source and header of the tree is formatted as .clang-format says.
set -euo pipefail
. .ci/lib.sh
ensure_packages clang-format
format=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(git ls-files '*.h' '*.cpp')
"${format}" --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format says"
