#!/bin/sh
# pkg-config-consumer.sh PKG_CONFIG PCDIR SOURCE OUTPUT CXX [FLAGS]: builds the
# one-file consumer SOURCE as a Makefile would, with the flags that pkg-config
# gives for qelpdmtos from the .pc files in PCDIR (and no other folder), then
# runs it as it is, from another folder and with no LD_LIBRARY_PATH: the run
# path the flags give must find the package's libraries. PCDIR is made
# absolute first, as a user's PKG_CONFIG_PATH must be for that run path to
# hold. The consumer is told the version pkg-config reports, and checks it.
set -eu
pkg_config=$1 pcdir=$(cd "$2" && pwd) source=$3 output=$4 cxx=$5 flags=${6:-}
export PKG_CONFIG_LIBDIR="$pcdir"
unset PKG_CONFIG_PATH

version=$("$pkg_config" --modversion qelpdmtos)
cflags_libs=$("$pkg_config" --cflags --libs qelpdmtos)
echo "pkg-config: qelpdmtos $version: $cflags_libs"
# Word lists, split on purpose.
# shellcheck disable=SC2086
"$cxx" -std=c++17 $flags "-DQELPDMTOS_PACKAGE_VERSION=\"$version\"" "$source" -o "$output" \
  $cflags_libs
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")
(cd / && env -u LD_LIBRARY_PATH "$output")
