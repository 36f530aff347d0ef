#!/bin/sh
# layers.sh DESIGN SRC
#
# The include arrows of the library's sources run as the design page says.
# DESIGN holds the layers, lowest first, one a line in a ```layers block
# (the folder's name first on each line). Every folder of SRC is a layer of
# the list and every layer a folder; a file includes headers of its own
# folder and of the layers below it, never one above; and no file reaches
# itself through the headers of SRC it includes (no include cycle, inside a
# folder either). Each breach is one line; the status is 1 when there is any.
set -eu
design=$1
src=$2

layers=$(awk '
  /^```layers[ \t]*$/ { open = 1; next }
  open && /^```/ { exit }
  open && NF { print $1 }
' "$design")
if [ -z "$layers" ]; then
  echo "$design: no \`\`\`layers block"
  exit 1
fi

# "file included" for every include of a header of SRC, both relative to SRC.
edges=$(cd "$src" && find . -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort |
  while read -r file; do
    file=${file#./}
    sed -n 's/^[ \t]*#[ \t]*include[ \t]*"\([^"]*\)".*/\1/p' "$file" | while read -r header; do
      if [ -f "$header" ]; then echo "$file $header"; fi
    done
  done)
folders=$(cd "$src" && find . -mindepth 1 -maxdepth 1 -type d | sed 's|^\./||' | sort)

export folders edges
printf '%s\n' "$layers" | awk '
  function push(file,   k, j, list) {
    path[++depth] = file; state[file] = 1; next_[depth] = 1
    k = split(out[file], list, " ")
    for (j = 1; j <= k; ++j) child[depth, j] = list[j]
    count[depth] = k
  }
  { rank[$1] = NR; order[NR] = $1 }
  END {
    bad = 0
    n = split(ENVIRON["folders"], folder, "\n")
    for (i = 1; i <= n; ++i) {
      present[folder[i]] = 1
      if (!(folder[i] in rank)) { print folder[i] "/: a folder that is no layer"; bad = 1 }
    }
    for (r = 1; r <= NR; ++r)
      if (!(order[r] in present)) { print order[r] "/: a layer that is no folder"; bad = 1 }
    m = split(ENVIRON["edges"], edge, "\n")
    for (i = 1; i <= m; ++i) {
      if (split(edge[i], pair, " ") != 2) continue
      from = pair[1]; to = pair[2]
      split(from, a, "/"); split(to, b, "/")
      if ((a[1] in rank) && (b[1] in rank) && rank[b[1]] > rank[a[1]]) {
        print from ": includes " to ", of layer " b[1] ", above its own (" a[1] ")"
        bad = 1
      }
      out[from] = out[from] " " to
      node[from] = 1; node[to] = 1
    }
    # Depth-first search, without recursion: a header met again while it is
    # still on the path closes a cycle.
    for (start in node) {
      if (state[start]) continue
      depth = 0
      push(start)
      while (depth > 0) {
        if (next_[depth] > count[depth]) { state[path[depth]] = 2; --depth; continue }
        c = child[depth, next_[depth]++]
        if (state[c] == 2) continue
        if (state[c] == 1) {
          for (d = depth; path[d] != c; --d) {}
          text = path[d]
          for (++d; d <= depth; ++d) text = text " -> " path[d]
          print "include cycle: " text " -> " c
          bad = 1
          continue
        }
        push(c)
      }
    }
    exit bad
  }
'
