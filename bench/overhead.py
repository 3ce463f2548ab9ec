"""What each operation of `graph` costs beyond the work that it cannot avoid.

    make bench    or    python bench/overhead.py [--no-server] [--rounds N] [--db-rounds N]
                                                 [--no-instructions | --instructions-only]
                                                 [--jobs N]

1. On a minimal fast driver (fast_driver.py), in interleaved rounds, each of the twenty
   operations in four forms (variants.py): RAW, its driver calls alone; FLOOR, those and the host
   calls that any implementation makes; PY, a plain-Python form; and the module. The table gives
   nanoseconds per call (medians over the rounds) and the module's own part as a share of the
   Python form's, (graph - RAW) / (PY - RAW) and (graph - FLOOR) / (PY - FLOOR), taken from the
   differences within each round and given with their standard errors, then their geometric
   means. Before it times anything, the benchmark checks on the tests' recording driver that
   every form makes the module's calls (equivalence.py).
2. The same operations and forms on the fast driver in instructions per call, counted by
   valgrind's callgrind (instructions.py; skipped when valgrind is missing), means over a few
   memory layouts, with the same shares: repeatable where the timings are noisy.
3. On a throwaway Neo4j (database.py): each operation against the module's own driver calls
   replayed on the real driver (RAW) and against FLOOR there, and `get_statistics` on 1 000
   items of each kind against four plain count statements.
"""

from __future__ import annotations

import argparse
import math
import os
import statistics
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "support"))

import equivalence  # noqa: E402
import inputs  # noqa: E402
import instructions  # noqa: E402
import timing  # noqa: E402
import variants  # noqa: E402
from fast_driver import FastDriver  # noqa: E402
from operations import OPERATIONS  # noqa: E402


SIGNIFICANT = 3  # standard errors


def share(samples, base):
    """((graph - base) / (PY - base), its standard error) from the differences within each
    round; the error is None when PY - base is within the noise, and then the share means
    nothing."""
    ours, ours_error = timing.paired(samples["graph"], samples[base])
    theirs, theirs_error = timing.paired(samples["PY"], samples[base])
    if theirs <= SIGNIFICANT * theirs_error:
        return (ours / theirs if theirs > 0 else None), None
    value = ours / theirs
    return value, math.hypot(ours_error, value * theirs_error) / theirs


def shown(value, error):
    if error is not None:
        return f"{value:6.2f} ±{error:4.2f}"
    return f"{'(' + format(value, '.2f') + ')' if value is not None else '-':>12s}"


def geometric_mean(shares):
    """Over the shares that mean something: a module at or below the base has no logarithm."""
    values = [value for value, error in shares if error is not None and value > 0]
    return math.exp(sum(map(math.log, values)) / len(values)) if values else None, len(values)


def print_overhead_table(samples):
    width = max(len(op.name) for op in OPERATIONS)
    print(f"{'operation':{width}s} {'RAW':>7s} {'FLOOR':>7s} {'PY':>7s} {'graph':>7s}"
          f"  {'(g-R)/(P-R)':>12s} {'(g-F)/(P-F)':>12s}")
    over_raw, over_floor, slower = [], [], 0
    for op in OPERATIONS:
        by_variant = samples[op.name]
        m = {v: statistics.median(s) for v, s in by_variant.items()}
        over_raw.append(share(by_variant, "RAW"))
        over_floor.append(share(by_variant, "FLOOR"))
        excess, error = timing.paired(by_variant["graph"], by_variant["PY"])
        mark = ""
        if excess > 0:
            slower += 1
            mark = "  graph > PY" + ("" if excess > SIGNIFICANT * error else " (within noise)")
        print(f"{op.name:{width}s} {m['RAW']:7.0f} {m['FLOOR']:7.0f} {m['PY']:7.0f} "
              f"{m['graph']:7.0f}  {shown(*over_raw[-1])} {shown(*over_floor[-1])}{mark}")
    raw_mean, raw_counted = geometric_mean(over_raw)
    floor_mean, floor_counted = geometric_mean(over_floor)
    print(f"{'geometric mean':{width}s} {'':31s}  {raw_mean:12.2f} {floor_mean:12.2f}")
    print(f"Shares in parentheses, or -: PY is within {SIGNIFICANT} standard errors of the base, "
          "so the share is noise.\nThe geometric means leave those out, and shares at or below 0 "
          f"(graph at or under the base):\nthey take {raw_counted} and {floor_counted} "
          f"operations.")
    print(f"graph slower than PY on {slower} of {len(OPERATIONS)} operations.")


def print_instruction_table(jobs):
    if not instructions.valgrind():
        print("\nvalgrind is not on the PATH: no instruction counts.")
        return
    print(f"\nFast driver: instructions per call, counted by callgrind over "
          f"{instructions.MANY} calls, {jobs} runs at once ...", flush=True)
    instructions.print_table(instructions.per_call(jobs))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--no-server", action="store_true", help="skip the real-database figures")
    parser.add_argument("--rounds", type=int, default=50, help="rounds on the fast driver")
    parser.add_argument("--loop-ms", type=float, default=1.5,
                        help="milliseconds per timed loop on the fast driver")
    parser.add_argument("--db-rounds", type=int, default=60, help="rounds on the real database")
    only = parser.add_mutually_exclusive_group()
    only.add_argument("--no-instructions", action="store_true",
                      help="skip the instruction counts")
    only.add_argument("--instructions-only", action="store_true",
                      help="only the instruction counts")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1),
                        help="callgrind runs at once")
    args = parser.parse_args()
    if args.instructions_only and not instructions.valgrind():
        parser.error("--instructions-only needs valgrind, and it is not on the PATH")

    print("Checking every form against the module on the recording driver ...", flush=True)
    recorded = equivalence.check(OPERATIONS)

    fast = FastDriver(inputs.answers())
    prepared = {op.name: variants.prepare(op, recorded[op.name], fast) for op in OPERATIONS}
    if not args.instructions_only:
        print(f"\nFast driver: ns per call, medians of {args.rounds} interleaved rounds.",
              flush=True)
        samples = timing.interleaved_samples(prepared, args.rounds, args.loop_ms,
                                             variants.VARIANTS)
        print_overhead_table(samples)

    if not args.no_instructions:
        print_instruction_table(args.jobs)

    if not args.no_server and not args.instructions_only:
        import database

        database.run(prepared, args.db_rounds)


if __name__ == "__main__":
    main()
