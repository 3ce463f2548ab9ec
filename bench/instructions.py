"""Instructions per call, counted by valgrind's callgrind: the same from run to run, whatever else
the machine is doing, where the timings move by about as much as the differences we look for.

Each operation in each form runs in a process of its own under callgrind, after the same check and
preparation as the timed forms, as the statement of a timeit loop of FEW or FEW + MANY calls.
Valgrind's total for the two runs differs by MANY calls alone: start-up, imports, the check and
the first calls (where the interpreter specializes its bytecode) cancel out. PYTHONHASHSEED is
fixed, as string hashes decide the probe sequences of dictionaries, and so the counts. The stack
starts below the process's arguments and environment, and where it starts moves the counts per
call too (by up to some tenths of a percent, seen here with one variable a few bytes longer): every
run gets the same few variables, those that decide what the interpreter imports, and arguments of
one length.

    python bench/instructions.py INDEX FORM CALLS    (one run, of OPERATIONS[INDEX]; what the
                                                      parent starts)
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

from operations import OPERATIONS

FEW = 50
MANY = 1000
TOTAL = re.compile(r"I\s+refs:\s+([\d,]+)")
KEPT = ("HOME", "LANG", "LC_ALL", "LC_CTYPE", "PYTHONPATH", "PYTHONHOME", "PYTHONNOUSERSITE",
        "PYTHONUSERBASE", "PYTHONDONTWRITEBYTECODE", "PYTHONPYCACHEPREFIX", "VALGRIND_LIB")


def valgrind():
    return shutil.which("valgrind")


def environment():
    kept = {name: os.environ[name] for name in KEPT if name in os.environ}
    return dict(kept, PYTHONHASHSEED="0")


def count(index, form, calls):
    """Valgrind's instruction total for one run of `calls` calls of OPERATIONS[index] in `form`;
    the run tells which module it imported, and that must be the one the parent has."""
    import graph

    command = [valgrind(), "--tool=callgrind", "--callgrind-out-file=/dev/null", sys.executable,
               __file__, f"{index:02d}", f"{form:5s}", f"{calls:05d}"]
    run = subprocess.run(command, env=environment(), capture_output=True, text=True)
    total = TOTAL.search(run.stderr)
    if run.returncode or total is None:
        raise RuntimeError(f"the callgrind run of {OPERATIONS[index].name} in {form} failed:\n"
                           f"{run.stderr[-2000:]}")
    if run.stdout.strip() != graph.__file__:
        raise RuntimeError(f"the callgrind run imported {run.stdout.strip()}, "
                           f"not {graph.__file__}")
    return int(total.group(1).replace(",", ""))


def per_call(forms, jobs):
    """{operation name: {form: instructions per call}}, `jobs` runs at once."""
    runs = [(index, form, calls) for index in range(len(OPERATIONS)) for form in forms
            for calls in (FEW, FEW + MANY)]
    with ThreadPoolExecutor(jobs) as pool:
        totals = dict(zip(runs, pool.map(lambda run: count(*run), runs)))
    return {op.name: {form: (totals[index, form, FEW + MANY] - totals[index, form, FEW]) / MANY
                      for form in forms}
            for index, op in enumerate(OPERATIONS)}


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


def run_one(index, form, calls):
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))
    import timeit

    import equivalence
    import graph
    import inputs
    import variants
    from fast_driver import FastDriver

    operation = OPERATIONS[index]
    recorded = equivalence.check([operation])
    source, namespace = variants.prepare(operation, recorded[operation.name],
                                         FastDriver(inputs.answers()))[form]
    timeit.Timer(source, globals=namespace).timeit(calls)
    print(graph.__file__)


if __name__ == "__main__":
    run_one(int(sys.argv[1]), sys.argv[2].strip(), int(sys.argv[3]))
