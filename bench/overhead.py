"""What each operation of `graph` costs beyond the work that it cannot avoid.

    make bench        or        python bench/overhead.py [--no-server] [--rounds N] [--db-rounds N]

1. On a minimal fast driver (fast_driver.py), in interleaved rounds, each of the twenty
   operations in four forms (variants.py): RAW, its driver calls alone; FLOOR, those and the host
   calls that any implementation makes; PY, a plain-Python form; and the module. The table gives
   nanoseconds per call (medians over the rounds) and the module's own part as a share of the
   Python form's, (graph - RAW) / (PY - RAW) and (graph - FLOOR) / (PY - FLOOR), with their
   geometric means. Before it times anything, the benchmark checks on the tests' recording driver
   that every form makes the module's calls (equivalence.py).
2. On a throwaway Neo4j (database.py): each operation against the module's own driver calls
   replayed on the real driver, and `get_statistics` on 1 000 items of each kind against four
   plain count statements.
"""

from __future__ import annotations

import argparse
import math
import statistics
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "support"))

import equivalence  # noqa: E402
import inputs  # noqa: E402
import timing  # noqa: E402
import variants  # noqa: E402
from fast_driver import FastDriver  # noqa: E402
from operations import OPERATIONS  # noqa: E402


def share(samples, base):
    """(graph - base) / (PY - base), from the differences within each round; None when the
    Python form is not above the base."""
    theirs = timing.median_difference(samples["PY"], samples[base])
    ours = timing.median_difference(samples["graph"], samples[base])
    return ours / theirs if theirs > 0 else None


def geometric_mean(values):
    """Over the positive values: a module at or below the base has no logarithm."""
    values = [v for v in values if v is not None and v > 0]
    return math.exp(sum(map(math.log, values)) / len(values)) if values else None


def shown(value, width):
    return f"{value:{width}.2f}" if value is not None else f"{'-':>{width}s}"


def print_overhead_table(samples):
    width = max(len(op.name) for op in OPERATIONS)
    print(f"{'operation':{width}s} {'RAW':>7s} {'FLOOR':>7s} {'PY':>7s} {'graph':>7s}"
          f"  {'(g-R)/(P-R)':>11s} {'(g-F)/(P-F)':>11s}")
    over_raw, over_floor, slower = [], [], []
    for op in OPERATIONS:
        m = {v: statistics.median(s) for v, s in samples[op.name].items()}
        raw_share = share(samples[op.name], "RAW")
        floor_share = share(samples[op.name], "FLOOR")
        over_raw.append(raw_share)
        over_floor.append(floor_share)
        mark = "  graph > PY" if m["graph"] > m["PY"] else ""
        if mark:
            slower.append(op.name)
        print(f"{op.name:{width}s} {m['RAW']:7.0f} {m['FLOOR']:7.0f} {m['PY']:7.0f} "
              f"{m['graph']:7.0f}  {shown(raw_share, 11)} {shown(floor_share, 11)}{mark}")
    print(f"{'geometric mean':{width}s} {'':31s}  {shown(geometric_mean(over_raw), 11)} "
          f"{shown(geometric_mean(over_floor), 11)}")
    unmeasured = sum(1 for v in over_floor if v is None or v <= 0)
    if unmeasured:
        print(f"({unmeasured} operation(s) at or below FLOOR, or with PY not above it, are left "
              "out of the geometric mean of (g-F)/(P-F).)")
    print(f"graph slower than PY on {len(slower)} of {len(OPERATIONS)} operations.")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--no-server", action="store_true", help="skip the real-database figures")
    parser.add_argument("--rounds", type=int, default=25, help="rounds on the fast driver")
    parser.add_argument("--loop-ms", type=float, default=1.5,
                        help="milliseconds per timed loop on the fast driver")
    parser.add_argument("--db-rounds", type=int, default=30, help="rounds on the real database")
    args = parser.parse_args()

    print("Checking every form against the module on the recording driver ...", flush=True)
    recorded = equivalence.check(OPERATIONS)

    fast = FastDriver(inputs.answers())
    prepared = {op.name: variants.prepare(op, recorded[op.name], fast) for op in OPERATIONS}
    print(f"\nFast driver: ns per call, medians of {args.rounds} interleaved rounds.", flush=True)
    samples = timing.interleaved_samples(prepared, args.rounds, args.loop_ms, variants.VARIANTS)
    print_overhead_table(samples)

    if not args.no_server:
        import database

        database.run(prepared, args.db_rounds)


if __name__ == "__main__":
    main()
