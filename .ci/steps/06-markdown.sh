#!/usr/bin/env bash
# Every Markdown page of the tree (README, change log, docs/) parses as its
# writer meant: markdownlint-cli2 with the rules of .markdownlint-cli2.yaml
# and the fence check of .ci/markdownlint/. Any finding fails the step.
set -euo pipefail
. .ci/lib.sh
command -v npm >/dev/null || ensure_packages nodejs npm

# The linter, pinned (its last release that runs on Node.js 20), installed
# once into the build folder.
version=0.22.1
tool=build/markdownlint
if [[ $(cat "${tool}/installed" 2>/dev/null) != "${version}" ]]; then
  rm -rf "${tool}" && mkdir -p "${tool}"
  npm install --prefix "${tool}" --no-save --no-audit --no-fund --loglevel=error \
    "markdownlint-cli2@${version}"
  echo "${version}" >"${tool}/installed"
fi
"${tool}/node_modules/.bin/markdownlint-cli2"
