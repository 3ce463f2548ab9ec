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
