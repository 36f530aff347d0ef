#!/bin/sh
# layers-planted.sh LAYERS DESIGN SRC
#
# layers.sh finds what it is there to find: in a copy of SRC it passes as the
# tree stands, and it fails, naming the fault, once each of these is planted
# in turn: an include of a layer above the file's own, an include cycle
# inside one folder, a folder that is no layer.
set -eu
layers=$1
design=$2
src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh() {
  rm -rf "$work/src"
  cp -R "$src" "$work/src"
}

fails=0
expect() {  # expect NAME TEXT: layers.sh fails on the copy and prints TEXT
  if out=$(sh "$layers" "$design" "$work/src"); then
    echo "$1: layers.sh passed"
    fails=1
  elif ! printf '%s\n' "$out" | grep -qF "$2"; then
    printf '%s: layers.sh did not say "%s", but:\n%s\n' "$1" "$2" "$out"
    fails=1
  fi
}

fresh
if ! out=$(sh "$layers" "$design" "$work/src"); then
  printf 'the copy as it stands fails:\n%s\n' "$out"
  exit 1
fi

fresh
echo '#include "capture/Capture.h"' >>"$work/src/record/RecordStorage.cpp"
expect "an include of a layer above" \
  "record/RecordStorage.cpp: includes capture/Capture.h, of layer capture, above its own (record)"

fresh
echo '#include "host/Host.h"' >>"$work/src/host/PublicCall.h"
echo '#include "host/PublicCall.h"' >>"$work/src/host/Host.h"
expect "a cycle inside one folder" "include cycle: host/"

fresh
mkdir "$work/src/extra"
echo '#include "host/Host.h"' >"$work/src/extra/Extra.cpp"
expect "a folder that is no layer" "extra/: a folder that is no layer"

exit "$fails"
