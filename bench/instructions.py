"""Instructions per call, counted by valgrind's callgrind: the same from run to run, whatever else
the machine is doing, where the timings move by about as much as the differences we look for.

Each operation runs in a process of its own under callgrind. After the same check and preparation
as the timed forms, each form's source runs as the statement of timeit loops of FEW calls (to warm
it: the interpreter specializes its bytecode over the first calls), FEW, and FEW + MANY calls. A
call of os.getppid, which nothing else in the process makes, ends each loop: callgrind writes the
count since the previous one to a file of its own (--dump-before). The last two loops differ by
MANY calls alone, not by the loops' own start and end.

The counts per call move with where the process's memory lies (by up to some tenths of a percent,
seen here with one environment variable a few bytes longer). So every run gets the same
environment, only the variables that decide what the interpreter imports, PYTHONHASHSEED fixed
(string hashes decide the probe sequences of dictionaries); and each operation runs in LAYOUTS
processes that differ by the length of one more variable. The table gives the means over them.

    python bench/instructions.py INDEX      (one run, of OPERATIONS[INDEX]; what the parent starts)
"""

from __future__ import annotations

import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from operations import OPERATIONS

FEW = 50
MANY = 1000
LAYOUTS = 4
MARK = "getppid"  # the C library's function, under either of its names
KEPT = ("HOME", "LANG", "LC_ALL", "LC_CTYPE", "PYTHONPATH", "PYTHONHOME", "PYTHONNOUSERSITE",
        "PYTHONUSERBASE", "PYTHONDONTWRITEBYTECODE", "PYTHONPYCACHEPREFIX", "VALGRIND_LIB")
SUMMARY = re.compile(r"^summary:\s+(\d+)$", re.MULTILINE)


def valgrind():
    return shutil.which("valgrind")


def environment(layout):
    kept = {name: os.environ[name] for name in KEPT if name in os.environ}
    return dict(kept, PYTHONHASHSEED="0", GRAPH_BENCH_LAYOUT="." * (16 * layout))


def parts(index, layout):
    """The instruction count of each part of one run of OPERATIONS[index], in order; the run
    tells which module it imported, and that must be the one the parent has."""
    import graph

    with tempfile.TemporaryDirectory() as directory:
        out = Path(directory) / "counts"
        command = [valgrind(), "--tool=callgrind", f"--callgrind-out-file={out}",
                   f"--dump-before={MARK}", f"--dump-before=__{MARK}", "--dump-line=no",
                   sys.executable, __file__, f"{index:02d}"]
        run = subprocess.run(command, env=environment(layout), capture_output=True, text=True)
        if run.returncode:
            raise RuntimeError(f"the callgrind run of {OPERATIONS[index].name} failed:\n"
                               f"{run.stderr[-2000:]}")
        if run.stdout.strip() != graph.__file__:
            raise RuntimeError(f"the callgrind run imported {run.stdout.strip()}, "
                               f"not {graph.__file__}")
        counts = []
        for number in range(1, len(list(Path(directory).glob("counts.*"))) + 1):
            counts.append(int(SUMMARY.search(Path(f"{out}.{number}").read_text()).group(1)))
        return counts


def per_call(jobs):
    """{operation name: {form: [instructions per call, one per layout]}}, `jobs` runs at once."""
    from variants import VARIANTS

    runs = [(index, layout) for index in range(len(OPERATIONS)) for layout in range(LAYOUTS)]
    with ThreadPoolExecutor(jobs) as pool:
        counted = dict(zip(runs, pool.map(lambda run: parts(*run), runs)))
    result = {}
    for (index, layout), counts in counted.items():
        if len(counts) != 1 + 3 * len(VARIANTS):
            raise RuntimeError(f"callgrind wrote {len(counts)} parts, not {1 + 3 * len(VARIANTS)}"
                               f": does os.getppid reach {MARK} in the C library?")
        forms = result.setdefault(OPERATIONS[index].name, {form: [] for form in VARIANTS})
        for number, form in enumerate(VARIANTS):
            few, few_and_many = counts[2 + 3 * number], counts[3 + 3 * number]
            forms[form].append((few_and_many - few) / MANY)
    return result


def share(counts, base):
    """(graph - base) / (PY - base) and its standard error over the layouts; None for both when
    PY is not above the base."""
    mean = {form: statistics.mean(values) for form, values in counts.items()}
    if mean["PY"] <= mean[base]:
        return None, None
    each = [(g - b) / (p - b) for g, p, b in zip(counts["graph"], counts["PY"], counts[base])]
    error = statistics.stdev(each) / math.sqrt(len(each)) if len(each) > 1 else 0.0
    return (mean["graph"] - mean[base]) / (mean["PY"] - mean[base]), error


def geometric_mean(shares):
    """Over the shares that there are and that have a logarithm (graph above the base)."""
    values = [value for value, _ in shares if value is not None and value > 0]
    return math.exp(sum(map(math.log, values)) / len(values)) if values else None, len(values)


def shown(value, error):
    if value is None:
        return f"{'-':>12s}"
    return f"{value:6.2f} ±{error:4.2f}" if error is not None else f"{value:12.2f}"


def print_table(counts):
    """`counts` as per_call gives them, in the layout of the timing table."""
    width = max(map(len, counts))
    print(f"{'operation':{width}s} {'RAW':>7s} {'FLOOR':>7s} {'PY':>7s} {'graph':>7s}"
          f"  {'(g-R)/(P-R)':>12s} {'(g-F)/(P-F)':>12s}")
    over_raw, over_floor, more = [], [], 0
    for name, by_form in counts.items():
        m = {form: statistics.mean(values) for form, values in by_form.items()}
        over_raw.append(share(by_form, "RAW"))
        over_floor.append(share(by_form, "FLOOR"))
        mark = ""
        if m["graph"] > m["PY"]:
            more += 1
            mark = "  graph > PY"
        print(f"{name:{width}s} {m['RAW']:7.0f} {m['FLOOR']:7.0f} {m['PY']:7.0f} "
              f"{m['graph']:7.0f}  {shown(*over_raw[-1])} {shown(*over_floor[-1])}{mark}")
    raw_mean, raw_counted = geometric_mean(over_raw)
    floor_mean, floor_counted = geometric_mean(over_floor)
    print(f"{'geometric mean':{width}s} {'':31s}  {shown(raw_mean, None)} "
          f"{shown(floor_mean, None)}")
    print(f"Means over {LAYOUTS} layouts; the ± is the standard error of the share over them. "
          "Shares shown as -: PY is\nnot above the base. The geometric means leave those out, "
          "and shares at or below 0 (graph at or\nunder the base): they take "
          f"{raw_counted} and {floor_counted} operations.")
    print(f"graph runs more instructions than PY on {more} of {len(counts)} operations.")


def run_one(index):
    """One operation in every form, each form's loops ended by a mark."""
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))
    import timeit

    import equivalence
    import graph
    import inputs
    import variants
    from fast_driver import FastDriver

    operation = OPERATIONS[index]
    recorded = equivalence.check([operation])
    prepared = variants.prepare(operation, recorded[operation.name], FastDriver(inputs.answers()))
    timers = [timeit.Timer(source, globals=namespace)
              for source, namespace in (prepared[form] for form in variants.VARIANTS)]
    mark = os.getppid
    mark()
    for timer in timers:
        for calls in (FEW, FEW, FEW + MANY):
            timer.timeit(calls)
            mark()
    print(graph.__file__)


if __name__ == "__main__":
    run_one(int(sys.argv[1]))
