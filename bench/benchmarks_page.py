#!/usr/bin/env python3
"""benchmarks_page.py FIGURES PAGE [--check]

Writes the figures of PAGE (docs/benchmarks.md), the part between its
"figures:begin" and "figures:end" markers, from the CSV files of the folder
FIGURES (what bench/run-figures.sh leaves there):

  run.txt            when, where and how the runs were made
  peers.csv          the benchmark's summary CSV (--summary_csv) of a run of
                     every side: one line per operation, size and side, then
                     the lookups' geometric means ("Locate.geomean")
  builds-NAME.csv    the table's rows of one build (normal, checked,
                     capture-off, capture-on), optional

Every figure of the page comes from these files: the page names the file of
each table. The sides are read from the CSV in the order they first appear,
so a new peer of the benchmark gets its columns without a change here.
With --check nothing is written: the exit status is 1 when the page's
figures are not what the files give.
"""
import csv
import math
import os
import sys

BEGIN = "<!-- figures:begin -->"
END = "<!-- figures:end -->"
BUILDS = ("normal", "checked", "capture-off", "capture-on")


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def power(n):
    """10^k for a power of ten, the number itself otherwise."""
    k = round(math.log10(n)) if n > 0 else 0
    return f"10^{k}" if 10**k == n else str(n)


def ns(value):
    """A time in ns to three significant digits; a dash when it did not run."""
    v = float(value)
    if v <= 0:
        return "—"
    if v >= 1000:
        return f"{v:,.0f}".replace(",", " ")
    return f"{v:.3g}"


def ratio(value):
    v = float(value)
    return "—" if v <= 0 else f"{v:.2f}" if v >= 0.1 else f"{v:.2g}"


def ordered(values):
    seen = []
    for v in values:
        if v not in seen:
            seen.append(v)
    return seen


def run_notes(folder):
    notes = {}
    with open(os.path.join(folder, "run.txt")) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(": ")
            notes.setdefault(key, []).append(value)
    return notes


def summary_row(row):
    """A row of the summary's own (geometric means, heap, targets), not of one benchmark."""
    return row["operation"].startswith("Locate.geomean") or row["operation"] in ("Heap", "Target")


def geomean_table(rows, operation):
    means = [r for r in rows if r["operation"] == operation]
    sizes = ordered(int(r["size"]) for r in means)
    peers = [s for s in ordered(r["side"] for r in means) if s != "table"]
    head = ["records", "table ns"] + [f"{s} ns" for s in peers]
    head += [f"table / {s}" for s in peers] + ["memory trip ns"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for n in sizes:
        at = {r["side"]: r for r in means if int(r["size"]) == n}
        table = at.get("table")
        cells = [power(n), ns(table["ns"]) if table else "—"]
        cells += [ns(at[s]["ns"]) if s in at else "—" for s in peers]
        cells += [ratio(at[s]["ratio_table_to_side"]) if s in at else "—" for s in peers]
        cells.append(ns(table["trip_ns"]) if table else "—")
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def operations_table(rows, sides, n):
    at = [r for r in rows if not summary_row(r) and int(r["size"]) == n]
    present = {r["side"] for r in at}
    peers = [s for s in sides if s != "table" and s in present]
    head = ["operation", "table ns"] + [f"{s} ns (table / {s})" for s in peers]
    head += ["allocations per op", "places visited"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for op in ordered(r["operation"] for r in at):
        by_side = {r["side"]: r for r in at if r["operation"] == op}
        table = by_side.get("table")
        cells = [f"`{op}`", ns(table["ns"]) if table else "—"]
        for s in peers:
            r = by_side.get(s)
            cells.append(f"{ns(r['ns'])} ({ratio(r['ratio_table_to_side'])})" if r else "—")
        if table:
            allocs, visited = float(table["allocs_per_op"]), float(table["visited"])
            cells.append(f"{allocs:.4g}" if allocs >= 0 else "—")
            cells.append(f"{visited:.3g}" if visited >= 0 else "—")
        else:
            cells += ["—", "—"]
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def builds_table(folder):
    found = {}
    for build in BUILDS:
        path = os.path.join(folder, f"builds-{build}.csv")
        if os.path.exists(path):
            found[build] = {
                (r["operation"], int(r["size"])): float(r["ns"])
                for r in read_rows(path)
                if r["side"] == "table" and not summary_row(r)
            }
    if "normal" not in found or len(found) < 2:
        return []
    others = [b for b in BUILDS if b in found and b != "normal"]
    head = ["operation", "records", "normal ns"] + [f"{b} ns (ratio)" for b in others]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for key in found["normal"]:
        base = found["normal"][key]
        cells = [f"`{key[0]}`", power(key[1]), ns(base)]
        for b in others:
            v = found[b].get(key, -1)
            cells.append(f"{ns(v)} ({v / base:.2f})" if v > 0 and base > 0 else "—")
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def figures(folder):
    notes = run_notes(folder)
    rows = read_rows(os.path.join(folder, "peers.csv"))
    sides = ordered(r["side"] for r in rows)
    sizes = ordered(int(r["size"]) for r in rows if not summary_row(r))
    where = os.path.relpath(folder, os.path.dirname(os.path.abspath(PAGE)))
    out = [
        BEGIN,
        "<!-- Written by bench/benchmarks_page.py from the files named below: edit those, not this. -->",
        "",
        f"Run on {notes['date'][0]}, on {notes['machine'][0]}"
        + (f", of the tree at `{notes['code'][0]}`" if "code" in notes else "")
        + "; every run",
        f"`{notes['pinned'][0]}`; load average {notes['load before'][0]} before the runs and",
        f"{notes['load after'][0]} after them (the machine was shared: compare within a table).",
        "",
        "### Lookups against the peers",
        "",
        f"From [`{where}/peers.csv`]({where}/peers.csv), made by",
        "",
        "```sh",
        notes["peers"][0],
        "```",
        "",
        "Geometric means of the lookups (hits and misses of every key form), the",
        "medians of the repetitions, and the ratio table / peer:",
    ]
    # One table per kind of mean the CSV holds ("Locate.geomean", or
    # "Locate.geomean.warm" and ".cold").
    means = ordered(r["operation"] for r in rows if r["operation"].startswith("Locate.geomean"))
    for operation in means:
        kind = operation[len("Locate.geomean") :].lstrip(".")
        out += ["", f"{kind.capitalize()} lookups:", ""] if kind else [""]
        out += geomean_table(rows, operation)
    heap = [r for r in rows if r["operation"] == "Heap"]
    if heap:
        out += ["", "Heap octets per record each side's fill added:", ""]
        heap_sides = ordered(r["side"] for r in heap)
        out += ["| records | " + " | ".join(heap_sides) + " |", "|" + "---|" * (len(heap_sides) + 1)]
        for n in ordered(int(r["size"]) for r in heap):
            at = {r["side"]: r["ns"] for r in heap if int(r["size"]) == n}
            out.append("| " + " | ".join([power(n)] + [f"{float(at[x]):.0f}" if x in at else "—"
                                                        for x in heap_sides]) + " |")
    targets = [r for r in rows if r["operation"] == "Target"]
    if targets:
        out += ["", "### Targets in this run", "", f"The benchmark's own checks in the same run, from `{where}/peers.csv`",
                "(a ratio is table / the better flat map):", "",
                "| check | records | found | limit | |", "|---|---|---|---|---|"]
        for r in targets:
            n = int(r["size"])
            value, limit = float(r["ns"]), float(r["ratio_table_to_side"])
            shown = f"{value:.6f}" if "AppendFresh:" in r["side"] else f"{value:.3g}"
            bound = f"{limit:.6f}" if "AppendFresh:" in r["side"] else f"{limit:.3g}"
            if r["side"].startswith("no allocation"):
                shown, bound = ("none" if value == 0 else "some"), "none"
            out.append(f"| {r['side']} | {power(n) if n else ''} | {shown} | {bound} | "
                       f"{'holds' if r['allocs_per_op'].startswith('1') else '**misses**'} |")
    for n in sizes:
        out += ["", f"### Every operation at {power(n)} records", "", f"From `{where}/peers.csv`.", ""]
        out += operations_table(rows, sides, n)
    builds = builds_table(folder)
    if builds:
        out += ["", "### The checked and capture builds", ""]
        out += [
            f"The table's own rows in each build, from `{where}/builds-NAME.csv`, made one",
            "after the other by",
            "",
            "```sh",
        ]
        out += [notes[f"builds-{b}"][0] for b in BUILDS if f"builds-{b}" in notes]
        out += ["```", ""]
        out += builds
    out.append(END)
    return "\n".join(out) + "\n"


def main(argv):
    global PAGE
    if len(argv) < 3:
        sys.exit(__doc__)
    folder, PAGE = argv[1], argv[2]
    check = "--check" in argv[3:]
    with open(PAGE) as f:
        page = f.read()
    start, end = page.find(BEGIN), page.find(END)
    if start < 0 or end < start:
        sys.exit(f"{PAGE}: no {BEGIN} ... {END}")
    written = page[:start] + figures(folder) + page[end + len(END) + 1 :]
    if check:
        if written != page:
            print(f"{PAGE}: its figures are not what {folder} gives; run "
                  f"python3 bench/benchmarks_page.py {folder} {PAGE}")
            return 1
        print(f"{PAGE}: its figures are what {folder} gives")
        return 0
    with open(PAGE, "w") as f:
        f.write(written)
    return 0


PAGE = ""
if __name__ == "__main__":
    sys.exit(main(sys.argv))
