#!/usr/bin/env bash
# The checked build (link, thread and reference checks compiled in), native
# and for 64-bit Windows, each with its whole test suite: the tests of the
# checks make each check fire, and every other test, the fuzz corpus replay
# and the example sessions fail on any check message.
set -euo pipefail
. .ci/lib.sh

cmake --workflow --preset checked
windows_suite windows-checked
