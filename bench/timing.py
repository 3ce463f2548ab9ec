"""Interleaved rounds: every variant of every operation timed once per round.

A round's sample is the best of `REPEAT` timeit loops of `number` calls, the variant's source
inlined as the loop's statement (garbage collection off, as timeit does): a burst of other work on
the machine spoils one loop, not the round. `number` is chosen per operation so that one loop of
the module takes about `loop_ms`; all four variants of the operation use it. The order of the
variants turns with each round, so that drift in the machine's speed reaches all of them.
"""

from __future__ import annotations

import math
import statistics
import timeit


REPEAT = 3


def calibrated_number(timer, loop_ms):
    number = 1
    while True:
        seconds = min(timer.repeat(REPEAT, number))
        if seconds >= loop_ms / 1e3 / 4 or number >= 1 << 20:
            return max(1, round(number * loop_ms / 1e3 / seconds))
        number *= 4


def interleaved_samples(prepared, rounds, loop_ms, variants):
    """{operation: {variant: [ns per call, one per round]}} for `prepared` = {operation:
    {variant: (source, namespace)}}."""
    timers = {op: {v: timeit.Timer(source, globals=namespace)
                   for v, (source, namespace) in forms.items()}
              for op, forms in prepared.items()}
    numbers = {op: calibrated_number(forms["graph"], loop_ms) for op, forms in timers.items()}
    for op, forms in timers.items():  # warm every form before the first round counts
        for timer in forms.values():
            timer.timeit(numbers[op])
    samples = {op: {v: [] for v in variants} for op in timers}
    for round_ in range(rounds):
        turn = round_ % len(variants)
        order = variants[turn:] + variants[:turn]
        for op, forms in timers.items():
            for v in order:
                best = min(forms[v].repeat(REPEAT, numbers[op]))
                samples[op][v].append(best / numbers[op] * 1e9)
    return samples


def paired(ours, base):
    """The median over the rounds of ours - base, each pair taken in the same round, and its
    standard error (from the median absolute deviation, as for a normal spread)."""
    differences = [a - b for a, b in zip(ours, base)]
    median = statistics.median(differences)
    spread = 1.4826 * statistics.median(abs(d - median) for d in differences)
    return median, 1.2533 * spread / math.sqrt(len(differences))
