#!/bin/sh
# framework-symbols.sh NM TABLE_LIBRARY FRAMEWORK_LIBRARY GUIDE
#
# The framework symbols the table library uses, as the guide lists them: the
# symbols that TABLE_LIBRARY leaves undefined and FRAMEWORK_LIBRARY defines,
# demangled, must be exactly the lines of the guide's fenced block between
# the framework-symbols markers. A difference means the library needs more
# (or less) of the host's framework than the guide says: mend the list, and
# the layouts beside it when a type changed.
set -eu
nm=$1
table=$2
framework=$3
guide=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# nm's lines are "ADDRESS TYPE NAME" or "TYPE NAME"; a demangled name holds
# blanks. -p keeps the symbol table's order, the same with and without -C.
names() { "$nm" -D -p "$@" | sed -E 's/^[0-9a-fA-F]* *[A-Za-z] //'; }
names --defined-only "$framework" >"$scratch/raw"
names --defined-only -C "$framework" >"$scratch/demangled"
names --undefined-only "$table" | LC_ALL=C sort -u >"$scratch/undefined"
# Compared mangled, printed demangled.
paste "$scratch/raw" "$scratch/demangled" >"$scratch/map"
awk -F '\t' 'NR == FNR { wanted[$0] = 1; next } ($1 in wanted) { print $2 }' \
  "$scratch/undefined" "$scratch/map" | LC_ALL=C sort -u >"$scratch/used"

awk '/<!-- framework-symbols:begin -->/ { on = 1; next }
     /<!-- framework-symbols:end -->/ { on = 0 }
     on && !/^```/ && NF { sub(/^[ \t]+/, ""); print }' "$guide" | LC_ALL=C sort -u >"$scratch/listed"

if [ ! -s "$scratch/listed" ]; then
  echo "$guide has no framework-symbols list" >&2
  exit 1
fi
if [ ! -s "$scratch/used" ]; then
  echo "$table uses no symbol of $framework: wrong libraries?" >&2
  exit 1
fi
if ! diff -u "$scratch/listed" "$scratch/used"; then
  echo "the framework symbols the library uses (+) differ from the list in $guide (-)" >&2
  exit 1
fi
echo "$(wc -l <"$scratch/used") framework symbols, as the guide lists them"
