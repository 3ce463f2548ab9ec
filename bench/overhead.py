"""Overhead of each operation against the raw driver running the same statements.

For every operation the benchmark first records, with the fake driver, the statements and
parameters that the operation runs; then it times
  - the operation on a driver that does nothing (the module's own work alone: binding,
    attribute reads, JSON text, the session protocol, building results), and
  - on the throwaway Neo4j: the operation, and the raw driver replaying the recorded
    statements in one session, reading every result to its end.

    make bench        or        python bench/overhead.py [--no-server]
"""

from __future__ import annotations

import sys
import timeit
from datetime import datetime
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "support"))

import graph  # noqa: E402
from fake_driver import FakeDriver  # noqa: E402
from quillaren.sdk.structures.nodes import (  # noqa: E402
    Challenge, Finding, Hypothesis, NodeStatus, NodeType, ResearchNode)

WHEN = datetime(2026, 1, 1, 12, 0)
FINDING = Finding(id="f1", statement="s", confidence=0.7, tags=["a", "b"], sources=[{"u": 1}],
                  created_at=WHEN)
CHALLENGE = Challenge(id="c1", statement="s", metadata={"k": 1}, resolution_attempts=[{"a": 1}],
                      created_at=WHEN)
HYPOTHESIS = Hypothesis(id="h1", statement="s", tags=["t"], created_at=WHEN)
NODE = ResearchNode(id="n1", node_type=NodeType.ROOT, status=NodeStatus.OPEN, created_at=WHEN,
                    findings=[FINDING], challenges=[CHALLENGE], hypotheses=[HYPOTHESIS])
# A record with every column that the record-by-alias reads ask for, and a node for the others.
ROW = dict.fromkeys(["evidence", "category", "source", "parent_id", "parent_type", "challenge_type",
                     "priority", "parent_context", "depth", "rationale", "test"])
ROW.update(id="x", statement="s", confidence=0.5, status="open")


def operations():
    """(name, call on a driver, results a recording driver is given)"""
    storage = lambda d: graph.GraphStorage(d, "inv")  # noqa: E731
    return [
        ("store_finding", lambda d: storage(d).store_finding(FINDING), []),
        ("store_challenge", lambda d: storage(d).store_challenge(CHALLENGE), []),
        ("store_hypothesis", lambda d: storage(d).store_hypothesis(HYPOTHESIS), []),
        ("store_node (1 + 3 items)", lambda d: storage(d).store_node(NODE), []),
        ("update_challenge_synthesis", lambda d: storage(d).update_challenge_synthesis("c1", {"s": 1}),
         [[{"history": "[]"}]]),
        ("update_challenge_status", lambda d: storage(d).update_challenge_status("c1", "open", {"m": 1}),
         [[{"metadata": "{}"}]]),
        ("update_challenge_resolution_attempt",
         lambda d: storage(d).update_challenge_resolution_attempt("c1", {"a": 2}), [[{"attempts": "[]"}]]),
        ("get_findings", lambda d: storage(d).get_findings(), [[{"f": dict(ROW)}]]),
        ("get_challenges", lambda d: storage(d).get_challenges(), [[{"c": dict(ROW)}]]),
        ("get_statistics", lambda d: storage(d).get_statistics(),
         [[{"findings": 1, "challenges": 1, "nodes": 1, "hypotheses": 1}]]),
        ("store_investigation", lambda d: graph.store_investigation(d, "inv", "q", workspace="w"), []),
        ("update_investigation_progress", lambda d: graph.update_investigation_progress(d, "inv", 1, "p"), []),
        ("load_investigation_state", lambda d: graph.load_investigation_state(d, "inv"),
         [[{"question": "q", "status": "active", "iteration": 1, "phase": "p", "workspace": "w",
            "created_at": None, "last_active": None}], [ROW], [ROW], [ROW]]),
        ("get_hypotheses", lambda d: graph.get_hypotheses(d, "inv"), [[ROW]]),
    ]


class NullResult:
    def single(self):
        return {"history": "[]", "metadata": "{}", "attempts": "[]", "findings": 0,
                "challenges": 0, "nodes": 0, "hypotheses": 0, "question": "q", "status": "",
                "iteration": 0, "phase": "", "workspace": "", "created_at": None,
                "last_active": None}

    def __iter__(self):
        return iter(())


class NullSession:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return None

    def run(self, text, **params):
        return NullResult()


class NullDriver:
    def session(self):
        return NullSession()


def per_call(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e6


def interleaved(first, second, number):
    """Best per-call times of two callables, measured in turns so that drift hits both."""
    best = [float("inf"), float("inf")]
    for _ in range(5):
        for i, fn in enumerate((first, second)):
            best[i] = min(best[i], timeit.timeit(fn, number=number) / number * 1e6)
    return best


def recorded_sessions(call, results):
    """The statements of each session the operation opens, as (text, params) lists."""
    recorder = FakeDriver([list(r) for r in results])
    call(recorder)
    sessions = []
    for event in recorder.events:
        if event[0] == "session":
            sessions.append([])
        elif event[0] == "run":
            sessions[-1].append((event[1], dict(event[2])))
    return sessions


def main(with_server):
    null = NullDriver()
    print("Microseconds per call (best of 5).")
    print(f"{'operation':40s} {'no-op driver':>12s}", end="")
    if not with_server:
        print()
        for name, call, _ in operations():
            print(f"{name:40s} {per_call(lambda: call(null), 20000):12.2f}")
        return

    import neo4j
    from neo4j_server import start_server

    print(f" {'Neo4j: graph':>13s} {'raw driver':>11s}")
    # The database's notes on statements (an unknown property name, say) would flood the table.
    options = dict(auth=None, notifications_min_severity="OFF")
    with start_server() as server, neo4j.GraphDatabase.driver(server.uri, **options) as driver:
        graph.store_investigation(driver, "inv", "q")
        for name, call, results in operations():
            sessions = recorded_sessions(call, results)

            def raw():
                for statements in sessions:
                    with driver.session() as session:
                        for text, params in statements:
                            list(session.run(text, **params))

            call(driver)
            alone = per_call(lambda: call(null), 20000)
            ours, theirs = interleaved(lambda: call(driver), raw, 100)
            print(f"{name:40s} {alone:12.2f} {ours:13.1f} {theirs:11.1f}")


if __name__ == "__main__":
    main("--no-server" not in sys.argv)
