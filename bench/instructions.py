"""Instructions per call, counted by valgrind's callgrind: the same from run to run, whatever else
the machine is doing, where the timings move by about as much as the differences we look for.

Each operation in each form runs in a process of its own under callgrind, after the same check and
preparation as the timed forms, as the statement of a timeit loop of FEW or FEW + MANY calls.
Valgrind's total for the two runs differs by MANY calls alone: start-up, imports, the check and
the first calls (where the interpreter specializes its bytecode) cancel out. PYTHONHASHSEED is
fixed, as string hashes decide the probe sequences of dictionaries, and so the counts.

    python bench/instructions.py OPERATION FORM CALLS    (one run; what the parent starts)
"""

from __future__ import annotations

import math
import os
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

FEW = 50
MANY = 1000
TOTAL = re.compile(r"I\s+refs:\s+([\d,]+)")


def valgrind():
    return shutil.which("valgrind")


def count(operation, form, calls):
    """Valgrind's instruction total for one run of `calls` calls; the run tells which module it
    imported, and that must be the one the parent has."""
    import graph

    command = [valgrind(), "--tool=callgrind", "--callgrind-out-file=/dev/null",
               sys.executable, __file__, operation, form, str(calls)]
    run = subprocess.run(command, env=dict(os.environ, PYTHONHASHSEED="0"),
                         capture_output=True, text=True)
    total = TOTAL.search(run.stderr)
    if run.returncode or total is None:
        raise RuntimeError(f"callgrind run of {operation} {form} failed:\n{run.stderr[-2000:]}")
    if run.stdout.strip() != graph.__file__:
        raise RuntimeError(f"the callgrind run imported {run.stdout.strip()}, "
                           f"not {graph.__file__}")
    return int(total.group(1).replace(",", ""))


def per_call(operations, forms, jobs):
    """{operation: {form: instructions per call}}, `jobs` runs at once."""
    runs = [(op.name, form, calls) for op in operations for form in forms
            for calls in (FEW, FEW + MANY)]
    with ThreadPoolExecutor(jobs) as pool:
        totals = dict(zip(runs, pool.map(lambda run: count(*run), runs)))
    return {op.name: {form: (totals[op.name, form, FEW + MANY] - totals[op.name, form, FEW]) / MANY
                      for form in forms}
            for op in operations}


def share(counts, base):
    """(graph - base) / (PY - base); None when PY is not above the base."""
    theirs = counts["PY"] - counts[base]
    return (counts["graph"] - counts[base]) / theirs if theirs > 0 else None


def geometric_mean(shares):
    """Over the shares that there are and that have a logarithm (graph above the base)."""
    values = [value for value in shares if value is not None and value > 0]
    return math.exp(sum(map(math.log, values)) / len(values)) if values else None, len(values)


def shown(value):
    return f"{value:12.2f}" if value is not None else f"{'-':>12s}"


def print_table(counts):
    """`counts` as per_call gives them, in the layout of the timing table."""
    width = max(map(len, counts))
    print(f"{'operation':{width}s} {'RAW':>7s} {'FLOOR':>7s} {'PY':>7s} {'graph':>7s}"
          f"  {'(g-R)/(P-R)':>12s} {'(g-F)/(P-F)':>12s}")
    over_raw, over_floor, slower = [], [], 0
    for name, c in counts.items():
        over_raw.append(share(c, "RAW"))
        over_floor.append(share(c, "FLOOR"))
        mark = ""
        if c["graph"] > c["PY"]:
            slower += 1
            mark = "  graph > PY"
        print(f"{name:{width}s} {c['RAW']:7.0f} {c['FLOOR']:7.0f} {c['PY']:7.0f} "
              f"{c['graph']:7.0f}  {shown(over_raw[-1])} {shown(over_floor[-1])}{mark}")
    raw_mean, raw_counted = geometric_mean(over_raw)
    floor_mean, floor_counted = geometric_mean(over_floor)
    print(f"{'geometric mean':{width}s} {'':31s}  {shown(raw_mean)} {shown(floor_mean)}")
    print("Shares shown as -: PY is not above the base. The geometric means leave those out, and "
          f"shares at or\nbelow 0 (graph at or under the base): they take {raw_counted} and "
          f"{floor_counted} operations.")
    print(f"graph runs more instructions than PY on {slower} of {len(counts)} operations.")


def run_one(name, form, calls):
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))
    import timeit

    import equivalence
    import graph
    import inputs
    import variants
    from fast_driver import FastDriver
    from operations import OPERATIONS

    operation = next(op for op in OPERATIONS if op.name == name)
    recorded = equivalence.check([operation])
    source, namespace = variants.prepare(operation, recorded[name],
                                         FastDriver(inputs.answers()))[form]
    timeit.Timer(source, globals=namespace).timeit(calls)
    print(graph.__file__)


if __name__ == "__main__":
    run_one(sys.argv[1], sys.argv[2], int(sys.argv[3]))
