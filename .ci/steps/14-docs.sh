#!/usr/bin/env bash
# The API reference (Doxygen over the public headers, preset docs); any
# Doxygen warning fails the step.
set -euo pipefail
. .ci/lib.sh
ensure_packages doxygen
cmake --workflow --preset docs
echo "API reference: build/native/docs/html/index.html"
