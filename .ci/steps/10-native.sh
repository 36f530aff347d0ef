#!/usr/bin/env bash
# README's test command: native build and the whole unit-test suite.
set -euo pipefail
cmake --workflow --preset native
