#!/usr/bin/env bash
# reduce-benchmark.sh TOSREPLAY [CALLS] [COMMAND]: how fast tosreplay --reduce
# finds the call of a long session whose recorded status was changed.
#
# Generates a session of CALLS calls (default 50000) over two tables
# (registrations, lookups, type and history queries, walks, picks, re-keyings,
# removals, objects lost and swept, statistics), replays it once to record
# every outcome (the transcript reads back as a script), changes the status
# recorded for one call of COMMAND (default locate: a lookup; first, pick,
# gettype, ... also do) near the middle from S_OK to S_FALSE, and reduces
# the result for
# --verify, pinned to one core (QEL_BENCH_CORE, default 2). Prints the calls
# before and after (declarations not counted), the candidates tried, the
# time, and the reduced script. The session is the same on every run.
set -euo pipefail
tool=$1 calls=${2:-50000} command=${3:-locate}
core=${QEL_BENCH_CORE:-2}
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

awk -v calls="${calls}" '
function rnd(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return int(seed / 65536) % n }
function key(i) { return sprintf("k%d", i) }
function hkey(i) { return sprintf("h%d", i) }
function declare_key(name, n) {
  if (!(name in declared)) {
    declared[name] = 1
    printf "key %s 5eed%04x-0000-4000-8000-%012x\n", name, (substr(name, 1, 1) == "h"), n
  }
}
BEGIN {
  seed = 7; made = 0; n = 0; objects = 0
  print "buckets 0"
  print "table t1"; print "table t2"; current = "t2"
  while (n < calls) {
    if (rnd(50) == 0) { current = current == "t1" ? "t2" : "t1"; print "use " current }
    t = current == "t1" ? 0 : 1
    r = rnd(100)
    if (r < 30 || count[t] < 8) {
      i = ++made; h = int(i / 8)
      declare_key(key(i), i); declare_key(hkey(h), 1000000 + h)
      printf "object o%d product matches=o%d\n", i, i
      printf "append $%s $%s o%d Inst%d\n", key(i), hkey(h), i, rnd(3)
      live[t, count[t]++] = i; table_of[i] = t
    } else {
      i = live[t, rnd(count[t])]
      if (r < 55) printf "locate $%s\n", key(i)
      else if (r < 62) printf "gettype $%s\n", key(i)
      else if (r < 68) printf "gethisto $%s\n", key(i)
      else if (r < 76) { printf "first $%s c%d\n", hkey(int(i / 8)), t; printf "next c%d\n", t; n++ }
      else if (r < 82) printf "pick $%s o%d 0\n", hkey(int(i / 8)), i
      else if (r < 86) printf "updatehisto $%s $%s\n", key(i), hkey(int(i / 8))
      else if (r < 92) printf "remove $%s\n", key(i)
      else if (r < 95) { printf "kill o%d\n", i; printf "locate $%s\n", key(i); n++ }
      else if (r < 97) printf "stats\n"
      else if (r < 98) printf "clean\n"
      else printf "extract $%s\n", key(i)
    }
    n++
  }
}' >"${work}/session.plain.tos"

# The replay's transcript is the session with its outcomes recorded.
"${tool}" "${work}/session.plain.tos" | grep -v -e '^end -> ' -e '^    \[unbalanced\] ' \
  >"${work}/session.tos" || true
line=$(awk -v half="$(($(wc -l <"${work}/session.tos") / 2))" -v command="${command}" \
  'NR > half && $1 == command && / -> S_OK/ { print NR; exit }' "${work}/session.tos")
sed -i "${line}s/ -> S_OK/ -> S_FALSE/" "${work}/session.tos"
echo "session: $(grep -c ' -> ' "${work}/session.tos") lines with outcomes; line ${line} changed:"
sed -n "${line}p" "${work}/session.tos"

start=$(date +%s.%N)
taskset -c "${core}" "${tool}" --reduce verify -o "${work}/reduced.tos" "${work}/session.tos"
end=$(date +%s.%N)
echo "wall time: $(echo "${end} - ${start}" | bc) s"
echo "reduced script:"
cat "${work}/reduced.tos"
"${tool}" --verify "${work}/reduced.tos" || true
