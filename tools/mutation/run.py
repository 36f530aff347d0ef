#!/usr/bin/env python3
"""Mutation run of the library: how many plausible faults in src/ the test
suite and the fuzzer catch.

  python3 tools/mutation/run.py [-j N] [--cores LIST] [--only PATH] [--limit N]
                                [--sample N --seed S] [--fuzz-seconds S] ...

1. Coverage: the `coverage` preset is built and the suite run in it; gcovr
   gives the lines of src/ the suite executed (reused while the tree is
   unchanged).
2. Mutants: every source of src/ that the coverage build compiled is lexed and
   the operators of mutants.py are applied at executed lines. The list is
   written to OUT/mutants.tsv.
3. Each worker (one per core, pinned with taskset) keeps its own copy of the
   tree with two builds: the suite build (the `native` preset's configuration,
   warnings not fatal: a mutant may well warn) and the fuzz build
   (fuzz/configure.sh). A mutant is written into the copy and built once in
   each; when every object the suite build recompiled is identical to the
   original's (debug information stripped), the mutant is equivalent and runs
   nothing. Otherwise ctest runs until its first failing test (a timeout is a
   kill): first the tests that killed earlier mutants of the same source, then,
   if none fails, the whole suite; then the fuzzer runs from the committed
   corpus for --fuzz-seconds. The builds carry no debug information.
4. Each mutant's result is kept in OUT/results/ID.json: a rerun skips those
   already done for the same tree. OUT/report.md and OUT/report.tsv list every
   selected mutant with its result, and the scores of the suite and of the
   fuzzer.

Mutants recorded in tools/mutation/equivalent.tsv (id, tab, the reason) are
counted as equivalent and not run.
"""

import argparse
import fnmatch
import hashlib
import json
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mutants as mutation_operators  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
EQUIVALENT_FILE = ROOT / "tools" / "mutation" / "equivalent.tsv"
SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".h", ".hpp", ".hh", ".inl")

# The fuzzer's environment and options are those of the CI fuzz step
# (.ci/steps/40-fuzz.sh), with a smaller memory limit since several run at once.
# (Leaks are looked for in every input: a mutant that skips a free shows only so.)
FUZZ_ENV = {
    "ASAN_OPTIONS": "detect_leaks=1:halt_on_error=1:abort_on_error=1:quarantine_size_mb=32:"
                    "malloc_context_size=8",
    "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1",
}
FUZZ_OPTIONS = ["-timeout=30", "-detect_leaks=1", "-entropic_scale_per_exec_time=1",
                "-rss_limit_mb=2048", "-print_final_stats=1"]

# The workers' builds carry no debug information: a mutant's rebuild is the
# cost paid most often, and nothing reads the symbols.
NO_DEBUG_INFO = "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"


class Killers:
    """The tests that killed mutants of each source so far, shared by the
    workers: a mutant's suite runs them first (most kills first), since a
    fault near another is most often caught by the same test, and the whole
    suite only when none of them fails."""

    def __init__(self):
        self.lock = threading.Lock()
        self.by_file = {}

    def note(self, path, result):
        s = result.get("suite", {})
        if s.get("result") == "killed" and s.get("build") != "asan" and s.get("test") != "(ctest)":
            with self.lock:
                tests = self.by_file.setdefault(path, {})
                tests[s["test"]] = tests.get(s["test"], 0) + 1

    def first(self, path, count=6):
        with self.lock:
            tests = self.by_file.get(path, {})
            return sorted(tests, key=lambda t: (-tests[t], t))[:count]


def preset_environment(name):
    """The environment of a test preset of CMakePresets.json."""
    presets = json.loads((ROOT / "CMakePresets.json").read_text())
    for p in presets.get("testPresets", []):
        if p.get("name") == name:
            return {k: str(v) for k, v in p.get("environment", {}).items()}
    return {}


# The sanitized suite runs with the options of the asan test preset.
ASAN_SUITE_ENV = preset_environment("asan")

print_lock = threading.Lock()


def say(*parts):
    with print_lock:
        print(*parts, flush=True)


running = set()  # the process groups of the commands running now
running_lock = threading.Lock()
stopping = threading.Event()


def run(cmd, cwd=None, env=None, timeout=None, log=None):
    """Runs cmd in a process group of its own; returns (exit status, output).
    A command that outlives its timeout is killed with all it started and
    reported as exit status None."""
    if stopping.is_set():
        raise KeyboardInterrupt
    p = subprocess.Popen([str(c) for c in cmd], cwd=cwd, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, errors="replace",
                         start_new_session=True)
    with running_lock:
        running.add(p.pid)
    try:
        out, _ = p.communicate(timeout=timeout)
        status = p.returncode
    except subprocess.TimeoutExpired:
        kill_group(p.pid)
        out, _ = p.communicate()
        status = None
    finally:
        with running_lock:
            running.discard(p.pid)
    if stopping.is_set():
        raise KeyboardInterrupt  # killed by the stop: no result to record
    if log:
        Path(log).write_text(out)
    return status, out


def kill_group(pgid):
    try:
        os.killpg(pgid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def pinned(cores, cmd):
    return ["taskset", "-c", cores] + list(cmd)


def parse_cores(text):
    cores = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            cores += range(int(a), int(b) + 1)
        elif part:
            cores.append(int(part))
    return cores


def tree_files():
    """The files of the source tree, relative to it: tracked and untracked,
    without what git ignores (the build folders)."""
    try:
        out = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-co", "--exclude-standard", "-z"],
                             stdout=subprocess.PIPE, check=True).stdout.decode()
        files = [f for f in out.split("\0") if f]
    except (OSError, subprocess.CalledProcessError):
        files = [str(p.relative_to(ROOT)) for p in ROOT.rglob("*")
                 if p.is_file() and not str(p.relative_to(ROOT)).startswith(("build", ".git"))]
    return sorted(f for f in files if (ROOT / f).is_file())


def tree_stamp(files):
    """A hash of everything that can change a result: every file of the tree
    but the mutation run's own (its equivalents file included), the CI steps,
    the documents and git's and the formatter's settings."""
    h = hashlib.sha256()
    for f in files:
        if (f.startswith(("tools/mutation/", ".ci/", "docs/")) or f.endswith(".md")
                or f in (".gitignore", ".clang-format")):
            continue
        h.update(f.encode() + b"\0" + hashlib.sha256((ROOT / f).read_bytes()).digest())
    return h.hexdigest()


# ---------------------------------------------------------------- coverage


def suite_coverage(args, stamp):
    """{path: {line: count}} of src/ from the suite's run in the coverage build."""
    cache = args.out / "coverage.json"
    if cache.is_file():
        data = json.loads(cache.read_text())
        if data.get("stamp") == stamp:
            say(f"coverage: reusing {cache} (tree unchanged)")
            return {f: {int(k): v for k, v in lines.items()} for f, lines in data["files"].items()}
    gcovr = shutil.which("gcovr")
    if not gcovr:
        sys.exit("gcovr not found (apt-get install gcovr)")
    build = args.coverage_build
    cores = ",".join(map(str, args.core_list))
    jobs = str(len(args.core_list))
    t0 = time.monotonic()
    say(f"coverage: configuring and building the coverage preset in {build}")
    for cmd in (["cmake", "--preset", "coverage", "-B", build],
                pinned(cores, ["cmake", "--build", build, "-j", jobs])):
        status, out = run(cmd, cwd=ROOT)
        if status != 0:
            sys.exit(f"coverage build failed: {' '.join(map(str, cmd))}\n{out[-4000:]}")
    for gcda in Path(build).rglob("*.gcda"):
        gcda.unlink()
    say("coverage: running the suite in the coverage build")
    # The suite as the coverage test preset runs it: without the corpus
    # coverage check, which is no test of the library.
    status, out = run(pinned(cores, ["ctest", "--test-dir", build, "-j", jobs,
                                     "-LE", "corpus-coverage"]), cwd=ROOT)
    if status != 0:
        sys.exit(f"the suite fails in the coverage build, before any mutant:\n{out[-4000:]}")
    report = args.out / "coverage-gcovr.json"
    status, out = run([gcovr, "--root", ROOT, "--filter", re.escape(str(ROOT / "src")) + "/",
                       "-j", jobs, "--json", report, build], cwd=ROOT)
    if status != 0:
        sys.exit(f"gcovr failed:\n{out[-4000:]}")
    files = {}
    for entry in json.loads(report.read_text())["files"]:
        lines = {}
        for ln in entry["lines"]:
            if not ln.get("gcovr/noncode"):
                lines[ln["line_number"]] = lines.get(ln["line_number"], 0) + ln["count"]
        files[entry["file"]] = lines
    cache.write_text(json.dumps({"stamp": stamp, "files": files}))
    say(f"coverage: {sum(len(v) for v in files.values())} lines of {len(files)} files of src/ "
        f"({time.monotonic() - t0:.0f} s)")
    return files


def executed_predicate(lines):
    """Whether the suite ran a line: its count, or None for a line gcov has
    no count for (mutants.generate decides those)."""

    def executed(n):
        return lines[n] > 0 if n in lines else None

    return executed


# ------------------------------------------------------------------ mutants


def all_mutants(coverage):
    out = []
    for path in sorted(coverage):
        if not path.startswith("src/") or not path.endswith(SOURCE_SUFFIXES):
            continue
        src = ROOT / path
        if not src.is_file():
            continue
        out += mutation_operators.generate(path, src.read_text(), executed_predicate(coverage[path]))
    for w in mutation_operators.warnings:
        say("warning:", w)
    ids = {}
    for m in out:
        if m.id in ids:
            sys.exit(f"two mutants with the id {m.id}: {ids[m.id]} and {m.path}:{m.line}")
        ids[m.id] = f"{m.path}:{m.line}"
    return out


def read_equivalents():
    recorded = {}
    if EQUIVALENT_FILE.is_file():
        for n, line in enumerate(EQUIVALENT_FILE.read_text().splitlines(), 1):
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split("\t", 1)
            if len(parts) != 2 or not parts[1].strip():
                sys.exit(f"{EQUIVALENT_FILE}:{n}: expected 'ID<TAB>reason'")
            recorded[parts[0].strip()] = parts[1].strip()
    return recorded


def select(mutants, args, recorded):
    chosen = mutants
    if args.only:
        chosen = [m for m in chosen
                  if any(m.path.startswith(p.rstrip("*")) if p.endswith(("/", "/*"))
                         else fnmatch.fnmatch(m.path, p) for p in args.only)]
    if args.operator:
        chosen = [m for m in chosen if m.operator in args.operator]
    if args.ids:
        wanted = set(args.ids.split(","))
        chosen = [m for m in chosen if m.id in wanted]
    if args.sample:
        pool = [m for m in chosen if m.id not in recorded]
        rng = random.Random(args.seed)
        picked = set(id(m) for m in rng.sample(pool, min(args.sample, len(pool))))
        chosen = [m for m in chosen if id(m) in picked]
    if args.limit:
        chosen = chosen[:args.limit]
    return chosen


def cell(text):
    return text.replace("\\", "\\\\").replace("\t", " ").replace("\n", " ")


def write_mutant_list(path, mutants):
    with open(path, "w") as f:
        f.write("id\tfile\tline\toperator\toriginal\tmutated\n")
        for m in mutants:
            f.write(f"{m.id}\t{m.path}\t{m.line}\t{m.operator}\t{cell(m.before)}\t{cell(m.after)}\n")


# ------------------------------------------------------------------ workers


def stripped_hash(obj, scratch):
    """Hash of an object file's code and data, its debug information left out."""
    status, _ = run(["objcopy", "--strip-debug", obj, scratch])
    data = Path(scratch).read_bytes() if status == 0 else Path(obj).read_bytes()
    return hashlib.sha256(data).hexdigest()


def object_times(build):
    return {str(p): p.stat().st_mtime_ns for p in Path(build).rglob("*.o")}


RESULT_LINE = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*(.*?)\s+[0-9.]+ sec\s*$")


def first_failure(ctest_output):
    """(test name, how it failed) of ctest's first test that did not pass."""
    for line in ctest_output.splitlines():
        m = RESULT_LINE.match(line)
        if m and m.group(2) != "Passed":
            return m.group(1), m.group(2).lstrip("*").strip() or "Failed"
    return None


def slowest_test(ctest_output):
    times = [float(x) for x in re.findall(r"\s([0-9.]+) sec\s*$", ctest_output, re.M)]
    return max(times) if times else 0.0


class Worker:
    """One core, one copy of the tree, its suite and fuzz builds."""

    def __init__(self, number, core, args, killers):
        self.core = str(core)
        self.args = args
        self.home = args.out / "work" / str(number)
        self.tree = self.home / "tree"
        self.suite = self.home / "suite"
        self.fuzz = self.home / "fuzz"
        self.asan = self.home / "asan"
        self.pristine = {}
        self.test_timeout = args.test_timeout
        self.killers = killers
        self.test_numbers = {}  # ctest's number of each test, by name
        self.test_seconds = {}  # and its time in the worker's first run

    def sync(self, files):
        """Makes the copy equal to the tree; files whose content is unchanged
        keep their time stamps, so that the builds stay up to date."""
        wanted = set(files)
        for f in files:
            src, dst = ROOT / f, self.tree / f
            if dst.is_file() and dst.read_bytes() == src.read_bytes():
                continue
            dst.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(src, dst)
            shutil.copymode(src, dst)
        for p in sorted(self.tree.rglob("*"), reverse=True):
            rel = str(p.relative_to(self.tree))
            if p.is_file() and rel not in wanted:
                p.unlink()
            elif p.is_dir() and not any(p.iterdir()):
                p.rmdir()

    def build(self, build, target=None):
        cmd = ["cmake", "--build", build, "-j", "1"] + (["--target", target] if target else [])
        return run(pinned(self.core, cmd), timeout=3600)

    def setup(self, files, fuzz):
        t0 = time.monotonic()
        self.sync(files)
        if not (self.suite / "CMakeCache.txt").is_file():
            status, out = run(["cmake", "--preset", "native", "-B", self.suite,
                               "-DQELPDMTOS_WARNINGS_AS_ERRORS=OFF", NO_DEBUG_INFO],
                              cwd=self.tree)
            if status != 0:
                raise RuntimeError(f"configure of {self.suite} failed:\n{out[-3000:]}")
        status, out = self.build(self.suite)
        if status != 0:
            raise RuntimeError(f"build of {self.suite} failed:\n{out[-3000:]}")
        scratch = self.home / "stripped.o"
        self.pristine = {o: stripped_hash(o, scratch) for o in object_times(self.suite)}
        shutil.rmtree(self.suite / "Testing" / "Temporary", ignore_errors=True)
        status, out = run(pinned(self.core, ["ctest", "--test-dir", self.suite]), timeout=3600)
        if status != 0:
            raise RuntimeError(f"the suite fails in {self.suite} without any mutant:\n{out[-3000:]}")
        if not self.test_timeout:
            self.test_timeout = max(30, int(4 * slowest_test(out)) + 1)
        # Each test's own time, for the short timeout of the first tests run.
        self.test_seconds = {m.group(1): float(m.group(2)) for m in re.finditer(
            r"Test\s+#\d+: (\S+) \.*\s*Passed\s+([0-9.]+) sec", out)}
        status, out = run(["ctest", "--test-dir", self.suite, "-N"])
        self.test_numbers = {m.group(2): int(m.group(1))
                             for m in re.finditer(r"^\s*Test\s+#(\d+): (\S+)\s*$", out, re.M)}
        if fuzz:
            if not (self.fuzz / "CMakeCache.txt").is_file():
                status, out = run(["bash", self.tree / "fuzz" / "configure.sh", self.fuzz,
                                   "-DQELPDMTOS_WARNINGS_AS_ERRORS=OFF", NO_DEBUG_INFO])
                if status != 0:
                    raise RuntimeError(f"configure of {self.fuzz} failed:\n{out[-3000:]}")
            status, out = self.build(self.fuzz, self.args.fuzzer)
            if status != 0:
                raise RuntimeError(f"build of {self.fuzz} failed:\n{out[-3000:]}")
            status, out = self.fuzz_run(0)
            if status != 0:
                raise RuntimeError(f"the fuzzer fails on its corpus without any mutant:\n"
                                   f"{out[-3000:]}")
        say(f"worker {self.home.name} (core {self.core}): ready in {time.monotonic() - t0:.0f} s, "
            f"test timeout {self.test_timeout} s")

    def fuzz_run(self, seconds):
        scratch = self.home / "fuzz-run"
        shutil.rmtree(scratch, ignore_errors=True)
        (scratch / "corpus").mkdir(parents=True)
        limit = ["-runs=0"] if seconds == 0 else [f"-max_total_time={seconds}"]
        cmd = pinned(self.core, [self.fuzz / "bin" / self.args.fuzzer] + limit + FUZZ_OPTIONS + [
            f"-artifact_prefix={scratch}/", scratch / "corpus", self.tree / self.args.fuzz_corpus])
        return run(cmd, env=dict(os.environ, **FUZZ_ENV), timeout=seconds + 300,
                   log=scratch / "fuzz.log")

    def mutate(self, m, want_fuzz):
        """Builds and runs one mutant; returns its result record."""
        target = self.tree / m.path
        original = target.read_bytes()
        result = {"id": m.id, "file": m.path, "line": m.line, "operator": m.operator,
                  "before": m.before, "after": m.after}
        t_start = time.monotonic()
        try:
            target.write_text(m.content)
            before = object_times(self.suite)
            t0 = time.monotonic()
            status, out = self.build(self.suite)
            result["build_s"] = round(time.monotonic() - t0, 1)
            if status != 0:
                errors = [ln for ln in out.splitlines() if "error" in ln]
                result["suite"] = {"result": "stillborn",
                                   "detail": (errors[0] if errors else out[-300:]).strip()[:300]}
                return result
            after = object_times(self.suite)
            rebuilt = [o for o, t in after.items() if before.get(o) != t]
            scratch = self.home / "stripped.o"
            if rebuilt and all(self.pristine.get(o) == stripped_hash(o, scratch) for o in rebuilt):
                result["suite"] = {"result": "equivalent",
                                   "detail": f"object code identical ({len(rebuilt)} objects)"}
                return result
            shutil.rmtree(self.suite / "Testing" / "Temporary", ignore_errors=True)
            t0 = time.monotonic()
            status, out = 0, ""
            first = [t for t in self.killers.first(m.path) if t in self.test_numbers]
            numbers = [self.test_numbers[t] for t in first]
            if numbers:
                # A test that runs five times its own time (and at least ten
                # seconds) is stuck: a kill, found without waiting for the
                # timeout the slowest test needs.
                own = max(self.test_seconds.get(t, self.test_timeout) for t in first)
                status, out = run(pinned(self.core, [
                    "ctest", "--test-dir", self.suite, "--stop-on-failure",
                    "--timeout", str(min(self.test_timeout, max(10, int(5 * own) + 1))),
                    "-I", "0,0,0," + ",".join(str(n) for n in sorted(numbers))]),
                    timeout=4 * 3600)
            if status == 0:
                status, out = run(pinned(self.core, [
                    "ctest", "--test-dir", self.suite, "--stop-on-failure",
                    "--timeout", str(self.test_timeout)]), timeout=4 * 3600)
            suite_s = round(time.monotonic() - t0, 1)
            failure = first_failure(out)
            if status == 0:
                result["suite"] = {"result": "survived", "seconds": suite_s}
                if self.args.sanitize:
                    result["suite"] = self.sanitized_suite(suite_s)
            elif failure:
                result["suite"] = {"result": "killed", "test": failure[0], "how": failure[1],
                                   "seconds": suite_s}
            else:
                lines = [ln for ln in out.splitlines() if ln.strip()]
                result["suite"] = {"result": "killed", "test": "(ctest)",
                                   "how": (lines[-1] if lines else "no output")[:200],
                                   "seconds": suite_s}
            if want_fuzz:
                result["fuzz"] = self.fuzz_mutant()
            return result
        finally:
            target.write_bytes(original)
            result["total_s"] = round(time.monotonic() - t_start, 1)

    def sanitized_suite(self, plain_s):
        """The suite again, in the address and undefined-behaviour sanitizers'
        build (the asan preset, as CI runs it): a fault that writes or reads a
        byte past its room changes nothing the plain build can see. Configured
        and built the first time a mutant survives the plain suite."""
        if not (self.asan / "CMakeCache.txt").is_file():
            status, out = run(["cmake", "--preset", "asan", "-B", self.asan,
                               "-DQELPDMTOS_WARNINGS_AS_ERRORS=OFF", NO_DEBUG_INFO],
                              cwd=self.tree)
            if status != 0:
                raise RuntimeError(f"configure of {self.asan} failed:\n{out[-3000:]}")
        t0 = time.monotonic()
        status, out = self.build(self.asan)
        if status != 0:
            return {"result": "survived", "seconds": plain_s, "sanitized": "stillborn"}
        shutil.rmtree(self.asan / "Testing" / "Temporary", ignore_errors=True)
        status, out = run(pinned(self.core, [
            "ctest", "--test-dir", self.asan, "--stop-on-failure",
            "--timeout", str(4 * self.test_timeout)]), env=dict(os.environ, **ASAN_SUITE_ENV),
            timeout=8 * 3600)
        seconds = round(plain_s + time.monotonic() - t0, 1)
        if status == 0:
            return {"result": "survived", "seconds": seconds, "sanitized": "survived"}
        failure = first_failure(out)
        return {"result": "killed", "test": failure[0] if failure else "(ctest)",
                "how": failure[1] if failure else "failed", "build": "asan", "seconds": seconds}

    def fuzz_mutant(self):
        seconds = self.args.fuzz_seconds
        t0 = time.monotonic()
        status, out = self.build(self.fuzz, self.args.fuzzer)
        build_s = round(time.monotonic() - t0, 1)
        if status != 0:
            return {"result": "stillborn", "seconds": seconds, "build_s": build_s}
        t0 = time.monotonic()
        status, out = self.fuzz_run(seconds)
        elapsed = round(time.monotonic() - t0, 1)
        execs = re.search(r"stat::number_of_executed_units:\s*(\d+)", out)
        record = {"seconds": seconds, "build_s": build_s, "elapsed": elapsed,
                  "execs": int(execs.group(1)) if execs else None}
        if status == 0:
            record["result"] = "survived"
        else:
            why = [ln.strip() for ln in out.splitlines()
                   if re.search(r"table fuzz:|ERROR:|deadly signal|SUMMARY:", ln)]
            record["result"] = "killed"
            record["how"] = (why[0] if why else
                             "hung past the time limit" if status is None else f"exit {status}")[:200]
        return record


# ------------------------------------------------------------------ results


def result_path(args, m):
    return args.out / "results" / f"{m.id}.json"


def result_stamp(stamp, m):
    return hashlib.sha256((stamp + hashlib.sha256(m.content.encode()).hexdigest()).encode()).hexdigest()


def load_result(args, m, stamp, want_fuzz):
    p = result_path(args, m)
    if not p.is_file():
        return None
    r = json.loads(p.read_text())
    if r.get("stamp") != result_stamp(stamp, m):
        return None
    done = r.get("suite", {}).get("result")
    if args.sanitize and done == "survived" and not r["suite"].get("sanitized"):
        return None  # the sanitized suite has still to run
    if not want_fuzz:
        r.pop("fuzz", None)  # kept in the file, not reported by a run without fuzzing
        return r
    if done in ("stillborn", "equivalent"):
        return r
    f = r.get("fuzz")
    if f and f.get("seconds") == want_fuzz:
        return r
    return None


def save_result(args, m, stamp, r):
    r["stamp"] = result_stamp(stamp, m)
    p = result_path(args, m)
    tmp = p.with_suffix(".tmp")
    tmp.write_text(json.dumps(r, indent=1))
    tmp.replace(p)


def suite_text(r):
    s = r.get("suite", {})
    res = s.get("result", "not run")
    if res == "killed":
        how = "" if s.get("how") in ("Failed", "failed") else f" ({s.get('how')})"
        build = " in the asan build" if s.get("build") == "asan" else ""
        return f"killed by {s.get('test')}{build}{how}"
    if res in ("equivalent", "stillborn", "recorded equivalent"):
        return f"{res}: {s.get('detail', '')}"
    return res


def fuzz_text(r):
    f = r.get("fuzz")
    if not f:
        return "-"
    if f["result"] == "killed":
        return f"killed after {f['elapsed']:.0f} s: {f.get('how', '')}"
    if f["result"] == "survived":
        return f"survived {f['seconds']} s ({f.get('execs') or '?'} runs)"
    return f["result"]


def summary(results, fuzz_seconds):
    counted = [r for r in results
               if r.get("suite", {}).get("result") not in ("equivalent", "stillborn",
                                                           "recorded equivalent")]
    suite_killed = [r for r in counted if r["suite"]["result"] == "killed"]
    fuzzed = [r for r in counted if r.get("fuzz") and r["fuzz"]["result"] != "stillborn"]
    fuzz_killed = [r for r in fuzzed if r["fuzz"]["result"] == "killed"]
    out = {
        "selected": len(results),
        "equivalent_recorded": sum(r["suite"]["result"] == "recorded equivalent" for r in results),
        "equivalent_object_code": sum(r["suite"]["result"] == "equivalent" for r in results),
        "stillborn": sum(r["suite"]["result"] == "stillborn" for r in results),
        "counted": len(counted),
        "suite_killed": len(suite_killed),
        "suite_killed_asan": sum(r["suite"].get("build") == "asan" for r in suite_killed),
        "fuzzed": len(fuzzed),
        "fuzz_killed": len(fuzz_killed),
        "fuzz_seconds": fuzz_seconds,
    }
    out["suite_score"] = 100.0 * len(suite_killed) / len(counted) if counted else None
    out["fuzz_score"] = 100.0 * len(fuzz_killed) / len(fuzzed) if fuzzed else None
    times = [r["total_s"] for r in results if "total_s" in r]
    out["mean_s"] = statistics.mean(times) if times else None
    out["median_s"] = statistics.median(times) if times else None
    out["max_s"] = max(times) if times else None
    return out


def write_report(args, results, all_count, command):
    s = summary(results, args.fuzz_seconds)
    tsv = args.out / "report.tsv"
    md = args.out / "report.md"
    with open(tsv, "w") as f:
        f.write("id\tfile:line\toperator\toriginal\tmutated\tsuite\tfuzz\tbuild_s\tsuite_s\t"
                "fuzz_s\ttotal_s\n")
        for r in results:
            fz = r.get("fuzz") or {}
            f.write("\t".join(cell(str(x)) for x in [
                r["id"], f"{r['file']}:{r['line']}", r["operator"], r["before"], r["after"],
                suite_text(r), fuzz_text(r), r.get("build_s", ""),
                r.get("suite", {}).get("seconds", ""), fz.get("elapsed", ""), r.get("total_s", "")
            ]) + "\n")

    def code(text):
        text = text.replace("|", "\\|")
        return f"`` {text} ``" if "`" in text else f"`{text}`"

    def pct(x):
        return "-" if x is None else f"{x:.1f} %"

    lines = [
        "# Mutation run", "",
        f"Command: `{command}`", "",
        f"- mutants over src/ at lines the suite executes: {all_count}; selected: {s['selected']}",
        f"- equivalent: {s['equivalent_object_code']} by identical object code, "
        f"{s['equivalent_recorded']} recorded in tools/mutation/equivalent.tsv; "
        f"stillborn (did not compile): {s['stillborn']}",
        f"- test suite: {s['suite_killed']} of {s['counted']} killed, score {pct(s['suite_score'])}"
        + (f" ({s['suite_killed_asan']} of them only in the asan build)"
           if s["suite_killed_asan"] else ""),
        f"- fuzzer ({args.fuzz_seconds} s from the committed corpus): {s['fuzz_killed']} of "
        f"{s['fuzzed']} killed, score {pct(s['fuzz_score'])}" if s["fuzzed"] else
        "- fuzzer: not run",
    ]
    if s["mean_s"] is not None:
        cores = os.cpu_count() or 1
        lines.append(f"- time per mutant on one core (build, suite, fuzzer): mean {s['mean_s']:.0f} s,"
                     f" median {s['median_s']:.0f} s, max {s['max_s']:.0f} s; at that mean all "
                     f"{all_count} mutants take about {all_count * s['mean_s'] / cores / 60:.0f} "
                     f"minutes on {cores} cores, besides the workers' first builds")
    survivors = [r for r in results if r["suite"]["result"] == "survived"
                 or (r.get("fuzz") or {}).get("result") == "survived"]
    lines += ["", "## Survivors", ""]
    if survivors:
        lines += ["| id | file:line | op | original → mutated | suite | fuzzer |",
                  "|---|---|---|---|---|---|"]
        for r in survivors:
            lines.append(f"| {r['id']} | {r['file']}:{r['line']} | {r['operator']} | "
                         f"{code(r['before'])} → {code(r['after'])} | {suite_text(r)} | "
                         f"{fuzz_text(r)} |")
    else:
        lines.append("None.")
    lines += ["", "## All mutants", "",
              "| id | file:line | op | original → mutated | suite | fuzzer | s |",
              "|---|---|---|---|---|---|---|"]
    for r in results:
        lines.append(f"| {r['id']} | {r['file']}:{r['line']} | {r['operator']} | "
                     f"{code(r['before'])} → {code(r['after'])} | {suite_text(r).replace('|', '/')} | "
                     f"{fuzz_text(r).replace('|', '/')} | {r.get('total_s', '')} |")
    md.write_text("\n".join(lines) + "\n")
    return s, md, tsv


# --------------------------------------------------------------------- main


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="\n\n".join(__doc__.split("\n\n")[2:]))
    ap.add_argument("-j", "--jobs", type=int, default=4, help="workers, one core each (4)")
    ap.add_argument("--cores", help="cores to pin the workers to, e.g. 8-13 (default: the last "
                                    "JOBS cores this process may use)")
    ap.add_argument("--only", action="append", help="mutate only files under this path or "
                                                    "matching this pattern (repeatable)")
    ap.add_argument("--operator", action="append", help="only this operator (repeatable)")
    ap.add_argument("--ids", help="only these mutant ids, comma separated")
    ap.add_argument("--sample", type=int, help="a random sample of N mutants (see --seed); "
                                               "recorded equivalents are never drawn")
    ap.add_argument("--seed", type=int, default=1, help="seed of --sample (1)")
    ap.add_argument("--limit", type=int, help="the first N mutants in file and line order")
    ap.add_argument("--fuzz-seconds", type=int, default=60,
                    help="fuzzing time per mutant, 0 for the suite alone (60)")
    ap.add_argument("--sanitize", action="store_true",
                    help="a mutant that survives the suite runs it again in the asan build")
    ap.add_argument("--fuzzer", default="TableFuzzer", help="the libFuzzer target (TableFuzzer)")
    ap.add_argument("--fuzz-corpus", default="fuzz/corpus", help="its corpus (fuzz/corpus)")
    ap.add_argument("--test-timeout", type=int,
                    help="seconds per test (default: 4 times the slowest test, at least 30)")
    ap.add_argument("--out", type=Path, default=ROOT / "build" / "mutation",
                    help="results, reports and the workers' trees (build/mutation)")
    ap.add_argument("--coverage-build", type=Path, default=ROOT / "build" / "coverage",
                    help="the coverage preset's build folder (build/coverage)")
    ap.add_argument("--list", action="store_true", help="list the selected mutants, run nothing")
    ap.add_argument("--fresh", action="store_true", help="forget the stored results")
    ap.add_argument("--fail-on-survivor", action="store_true",
                    help="exit 1 when a mutant survives the suite (CI)")
    args = ap.parse_args()
    args.out = args.out.resolve()
    if args.cores:
        args.core_list = parse_cores(args.cores)
        args.jobs = len(args.core_list)
    else:
        allowed = sorted(os.sched_getaffinity(0))
        args.core_list = allowed[-args.jobs:]
    command = "python3 tools/mutation/run.py " + " ".join(sys.argv[1:])

    t_start = time.monotonic()
    (args.out / "results").mkdir(parents=True, exist_ok=True)
    if args.fresh:
        for p in (args.out / "results").glob("*.json"):
            p.unlink()
    files = tree_files()
    stamp = tree_stamp(files)
    coverage = suite_coverage(args, stamp)
    mutants = all_mutants(coverage)
    write_mutant_list(args.out / "mutants.tsv", mutants)
    recorded = read_equivalents()
    chosen = select(mutants, args, recorded)
    by_op = {}
    for m in mutants:
        by_op[m.operator] = by_op.get(m.operator, 0) + 1
    say(f"mutants: {len(mutants)} over src/ ("
        + ", ".join(f"{k} {v}" for k, v in sorted(by_op.items())) + f"); selected {len(chosen)}")
    if args.list:
        for m in chosen:
            say(f"{m.id}  {m.path}:{m.line}  {m.operator}  {m.before}  ->  {m.after}")
        return 0

    want_fuzz = args.fuzz_seconds if args.fuzz_seconds > 0 else None
    results, todo = {}, []
    for m in chosen:
        if m.id in recorded:
            results[m.id] = {"id": m.id, "file": m.path, "line": m.line, "operator": m.operator,
                             "before": m.before, "after": m.after,
                             "suite": {"result": "recorded equivalent", "detail": recorded[m.id]}}
            continue
        r = None if args.fresh else load_result(args, m, stamp, want_fuzz)
        if r:
            results[m.id] = r
        else:
            todo.append(m)
    say(f"to run: {len(todo)} ({len(chosen) - len(todo)} done before or recorded equivalent)")

    if todo:
        killers = Killers()
        for r in results.values():
            killers.note(r["file"], r)
        workers = [Worker(k, core, args, killers)
                   for k, core in enumerate(args.core_list[:len(todo)])]
        queue = list(todo)
        lock = threading.Lock()
        done, errors = [0], []

        def work(w):
            # Each worker starts on mutants as soon as its own builds are ready.
            try:
                w.setup(files, want_fuzz)
            except KeyboardInterrupt:
                return
            except Exception as e:  # noqa: BLE001 - reported by the main thread
                errors.append(str(e))
                stopping.set()
                return
            while not stopping.is_set():
                with lock:
                    if not queue:
                        return
                    m = queue.pop(0)
                try:
                    r = w.mutate(m, want_fuzz)
                except KeyboardInterrupt:
                    return
                save_result(args, m, stamp, r)
                killers.note(m.path, r)
                with lock:
                    results[m.id] = r
                    done[0] += 1
                    n = done[0]
                say(f"[{n}/{len(todo)}] {m.id} {m.path}:{m.line} {m.operator}: "
                    f"suite {suite_text(r)}; fuzz {fuzz_text(r)} ({r.get('total_s')} s)")

        threads = [threading.Thread(target=work, args=(w,), daemon=True) for w in workers]
        for t in threads:
            t.start()
        def stop_workers():
            stopping.set()
            with running_lock:
                for pgid in list(running):
                    kill_group(pgid)
            for t in threads:  # each puts its mutated file back
                t.join(timeout=30)

        try:
            while any(t.is_alive() for t in threads):
                for t in threads:
                    t.join(timeout=0.5)
                with lock:
                    finished = done[0] == len(todo)
                if finished:
                    # Workers still building their trees have nothing left to do.
                    stop_workers()
                    break
        except KeyboardInterrupt:
            stop_workers()
            say("interrupted: the results so far are kept; the same command goes on from there")
            return 130
        if errors:
            say(errors[0])
            return 2

    ordered = [results[m.id] for m in chosen if m.id in results]
    s, md, tsv = write_report(args, ordered, len(mutants), command)
    say(f"report: {md} and {tsv}")
    say(f"suite: {s['suite_killed']}/{s['counted']} killed"
        + (f" ({s['suite_score']:.1f} %)" if s["suite_score"] is not None else "")
        + (f"; fuzzer: {s['fuzz_killed']}/{s['fuzzed']} killed ({s['fuzz_score']:.1f} %)"
           if s["fuzzed"] else "")
        + f"; equivalent {s['equivalent_object_code'] + s['equivalent_recorded']}, "
        f"stillborn {s['stillborn']}; wall {time.monotonic() - t_start:.0f} s")
    survivors = [r for r in ordered if r["suite"]["result"] == "survived"]
    for r in survivors:
        say(f"survived the suite: {r['id']} {r['file']}:{r['line']} {r['operator']}: "
            f"{r['before']}  ->  {r['after']}")
    if args.fail_on_survivor and survivors:
        return 1
    return 0


if __name__ == "__main__":
    # A stop from outside (a CI time limit) ends the running commands too.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    sys.exit(main())
