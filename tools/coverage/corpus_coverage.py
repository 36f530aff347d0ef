#!/usr/bin/env python3
"""What the committed fuzz corpus alone reaches in src/, and whether it is enough.

Runs the corpus replay program of a coverage build (preset `coverage`) with its
gcov counts sent to a folder of their own (GCOV_PREFIX), so that no other test
of the same build, run before or at the same time, adds to them. The notes
files (.gcno) are copied beside the counts, and gcovr reports the lines and
branches of src/ that the replay reached, throw and unreachable branches left
out. Exits 1 when either figure is below its threshold, 2 on a usage or tool
error.

  corpus_coverage.py --build build/coverage [--line 99] [--branch 95]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path


def main():
    here = Path(__file__).resolve()
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", type=Path, required=True, help="the coverage build folder")
    ap.add_argument("--source", type=Path, default=here.parents[2], help="the source tree")
    ap.add_argument("--corpus", type=Path, help="inputs to replay (default: fuzz/corpus)")
    ap.add_argument("--replay", type=Path, help="replay program (default: BUILD/bin/TableFuzzReplay)")
    ap.add_argument("--line", type=float, default=99.0, help="minimum line coverage, percent")
    ap.add_argument("--branch", type=float, default=95.0, help="minimum branch coverage, percent")
    ap.add_argument("--json", type=Path, help="also write gcovr's JSON summary here")
    args = ap.parse_args()

    source = args.source.resolve()
    build = args.build.resolve()
    corpus = (args.corpus or source / "fuzz" / "corpus").resolve()
    replay = (args.replay or build / "bin" / "TableFuzzReplay").resolve()
    gcovr = shutil.which("gcovr")
    if not gcovr:
        print("gcovr not found (apt-get install gcovr)", file=sys.stderr)
        return 2
    if not replay.is_file():
        print(f"no replay program {replay}: build the coverage preset first", file=sys.stderr)
        return 2

    counts = build / "corpus-coverage"
    shutil.rmtree(counts, ignore_errors=True)
    counts.mkdir(parents=True)
    env = dict(os.environ, GCOV_PREFIX=str(counts), GCOV_PREFIX_STRIP="0")
    run = subprocess.run([str(replay), str(corpus)], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    print(run.stdout.strip())
    if run.returncode != 0:
        print(f"the corpus replay failed (exit {run.returncode})", file=sys.stderr)
        return 2

    # Each count file lies at COUNTS/<its object's absolute folder>; gcov wants
    # the notes file beside it. The notes of every object of the library are
    # copied, also those the replay program does not link (a library object
    # that nothing it calls needs): gcov reads them as never executed, so
    # that their lines count as missed instead of not being counted. The
    # counts of the test-only objects the replay ran are read too: an inline
    # function of a header of src/ is linked once per program, from whichever
    # object the linker keeps, and its counts go to that object's file. The
    # objects of other programs (the unit tests, the tools) are left out:
    # their own copies of a header's functions (a test's instantiation of a
    # template, an inline function it calls directly) are code that no input
    # of the replay can ever run.
    library = build / "src"
    for gcno in build.rglob("*.gcno"):
        if counts in gcno.parents:
            continue
        mirror = counts / gcno.relative_to("/")
        if library not in gcno.parents and not mirror.with_suffix(".gcda").is_file():
            continue
        mirror.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(gcno, mirror)

    # The script's words (src/script/) are the capture writer's and
    # tosreplay's, which the replay never runs: their own tests cover them.
    cmd = [gcovr, "--root", str(source), "--filter", re.escape(str(source / "src")) + "/",
           "--exclude", re.escape(str(source / "src" / "script")) + "/",
           "--exclude-throw-branches", "--exclude-unreachable-branches",
           "--txt", "-", "--print-summary"]
    if args.json:
        cmd += ["--json-summary", str(args.json.resolve())]
    cmd += [str(counts)]
    report = subprocess.run(cmd, cwd=str(build), stdout=subprocess.PIPE, text=True)
    print(report.stdout)
    if report.returncode != 0:
        print(f"gcovr failed (exit {report.returncode})", file=sys.stderr)
        return 2
    figures = dict(re.findall(r"^(lines|branches): ([0-9.]+)%", report.stdout, re.M))
    if set(figures) != {"lines", "branches"}:
        print("no summary in gcovr's output", file=sys.stderr)
        return 2
    line, branch = float(figures["lines"]), float(figures["branches"])
    ok = line >= args.line and branch >= args.branch
    print(f"corpus replay coverage of src/: {line:.1f} % lines (minimum {args.line:g} %), "
          f"{branch:.1f} % branches (minimum {args.branch:g} %): {'enough' if ok else 'TOO LOW'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
