#!/bin/sh
# guide-snippets.sh GUIDE EXAMPLE...
#
# Every C++ block of the guide (```cpp ... ```) is part of an example program,
# which CTest builds and runs: its lines appear, in order and one after the
# other, in one of the EXAMPLE files (leading and trailing blanks aside). A
# block that is not is code no test compiles.
set -eu
guide=$1
shift
awk -v guide="$guide" '
  function trimmed(s) { sub(/^[ \t]+/, "", s); sub(/[ \t\r]+$/, "", s); return s }
  FNR == 1 { ++file }
  file == 1 {
    if (!open && /^```cpp[ \t]*$/) { open = 1; start[++blocks] = FNR; next }
    if (open && /^```[ \t]*$/) { open = 0; next }
    if (open) lines[blocks, ++length_[blocks]] = trimmed($0)
    next
  }
  { source[++n] = trimmed($0); from[n] = FILENAME }
  END {
    if (!blocks) { print guide ": no C++ block"; exit 1 }
    bad = 0
    for (b = 1; b <= blocks; ++b) {
      found = 0
      for (i = 1; !found && i + length_[b] - 1 <= n; ++i) {
        for (k = 1; k <= length_[b]; ++k)
          if (source[i + k - 1] != lines[b, k] || from[i + k - 1] != from[i]) break
        if (k > length_[b]) found = 1
      }
      if (!found) { print guide ":" start[b] ": this C++ block is no part of an example"; ++bad }
    }
    if (bad) exit 1
    print blocks " C++ blocks, each part of an example"
  }' "$guide" "$@"
