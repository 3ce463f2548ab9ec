"""Overhead of the module per operation, against the same work written in Python.

Two measurements:
  1. against a driver that does nothing, so only the module's own work is timed (argument
     binding, attribute reads, JSON text, session protocol, the call of `run`);
  2. against the throwaway Neo4j, the module's store_finding next to the raw driver running
     the same statement, to show the overhead is small beside a database round trip.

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
from quillaren.sdk.structures.nodes import Finding  # noqa: E402

QUERY = "MERGE (f:Finding {id: $id})"  # the text does not matter to a driver that does nothing


class NullResult:
    def single(self):
        return None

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


def python_store_finding(self, finding, investigation_id=None, node_id=None):
    """The same steps as the module's store_finding, written in Python."""
    import json as json_module

    inv_id = investigation_id or self.investigation_id
    tags_json = json_module.dumps(finding.tags) if finding.tags else "[]"
    sources_json = json_module.dumps(finding.sources) if finding.sources else "[]"
    try:
        with self.driver.session() as session:
            session.run(
                QUERY, id=finding.id, statement=finding.statement, confidence=finding.confidence,
                evidence=finding.evidence, category=finding.category, source=finding.source,
                explanation=finding.explanation, reasoning=finding.reasoning, tags=tags_json,
                source_context=finding.source_context, sources=sources_json,
                parent_id=finding.parent_id, parent_type=finding.parent_type,
                created_at=finding.created_at.isoformat() if finding.created_at else datetime.now().isoformat(),
                investigation_id=inv_id, node_id=node_id)
        return True
    except Exception as e:
        graph.logger.error(f"Failed to store finding: {e}")
        return False


class PythonStorage:
    def __init__(self, driver, investigation_id=None):
        self.driver = driver
        self.investigation_id = investigation_id

    store_finding = python_store_finding


FINDING = Finding(id="f1", statement="s", confidence=0.7, tags=["a", "b"], sources=[{"u": 1}],
                  created_at=datetime(2026, 1, 1))


def per_call(fn, number):
    best = min(timeit.repeat(fn, number=number, repeat=5))
    return best / number * 1e6


def module_overhead():
    number = 20000
    native = graph.GraphStorage(NullDriver(), "inv")
    python = PythonStorage(NullDriver(), "inv")
    rows = [
        ("store_finding", per_call(lambda: native.store_finding(FINDING), number),
         per_call(lambda: python.store_finding(FINDING), number)),
        ("update_investigation_progress",
         per_call(lambda: graph.update_investigation_progress(NullDriver(), "inv", 1, "p"), number), None),
    ]
    print("Against a driver that does nothing (microseconds per call, best of 5):")
    for name, ours, theirs in rows:
        extra = f"   same steps in Python: {theirs:6.2f}" if theirs else ""
        print(f"  {name:32s} {ours:6.2f}{extra}")


def against_server():
    import neo4j
    from neo4j_server import start_server

    with start_server() as server, neo4j.GraphDatabase.driver(server.uri, auth=None) as driver:
        storage = graph.GraphStorage(driver, "inv")
        storage.store_finding(FINDING)
        number = 300
        ours = per_call(lambda: storage.store_finding(FINDING), number)

        # The same statement with the same parameters, run on the raw driver.
        from fake_driver import FakeDriver

        recorder = FakeDriver()
        graph.GraphStorage(recorder, "inv").store_finding(FINDING)
        [(text, params)] = recorder.runs
        params = dict(params)

        def raw():
            with driver.session() as session:
                session.run(text, **params)

        theirs = per_call(raw, number)
        print("Against the throwaway Neo4j (microseconds per call):")
        print(f"  store_finding through graph      {ours:8.1f}")
        print(f"  the same statement on the driver {theirs:8.1f}")


if __name__ == "__main__":
    module_overhead()
    if "--no-server" not in sys.argv:
        against_server()
