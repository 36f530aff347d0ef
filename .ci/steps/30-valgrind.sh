#!/usr/bin/env bash
# Memcheck of the native unit-test programs: no error and no definite leak.
# Each program runs once, whole, under valgrind, several at a time. Left out:
# the programs that replace the global operator new to count or fail
# allocations (memcheck replaces the allocator itself, and the two fight),
# and the benchmarks and tools (not unit tests).
set -euo pipefail
. .ci/lib.sh
ensure_packages valgrind

build=build/native
cmake --preset native >/dev/null
cmake --build --preset native

# The unit-test programs: the GoogleTest programs of the build, the
# fuzz-corpus replay, and the user's guide's example programs.
programs=()
for program in "${build}"/bin/*; do
  [[ -f ${program} && -x ${program} ]] || continue
  # grep reads all of nm's output: an early exit would fail the pipe.
  if nm -C --defined-only "${program}" 2>/dev/null | grep -E ' T operator new\(unsigned long\)$' >/dev/null; then
    echo "skipped ${program##*/} (replaces the allocator)"
    continue
  fi
  case ${program##*/} in
    TableFuzzReplay | example_*) programs+=("${program}") ;;
    *) if grep -aq gtest_list_tests "${program}"; then programs+=("${program}"); fi ;;
  esac
done
((${#programs[@]})) || { echo "no test programs found" >&2; exit 1; }

logs="${build}/valgrind"
rm -rf "${logs}" && mkdir -p "${logs}"
run_one() {
  local program=$1 logs=$2 name args=()
  name=$(basename "${program}")
  # The corpus replay takes its inputs as arguments.
  [[ ${name} == TableFuzzReplay ]] && args=(fuzz/corpus)
  if timeout 600 valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
      --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=30 \
      --log-file="${logs}/${name}.log" "${program}" "${args[@]}" >"${logs}/${name}.out" 2>&1; then
    echo "clean   ${name}"
  else
    echo "FAILED  ${name} (see ${logs}/${name}.log)"
    return 1
  fi
}
export -f run_one
start=${SECONDS}
printf '%s\n' "${programs[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "${logs}"
echo "memcheck of ${#programs[@]} programs: $((SECONDS - start)) s"
